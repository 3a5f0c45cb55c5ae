// What the fuzz targets share: splitting an input into texts and reporting a finding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vtq::fuzz {

// The input's bytes split at every NUL: command-line words and file names cannot hold one, so
// a NUL is the natural separator of a target's texts, and seed files stay readable.
inline std::vector<std::string> splitAtNul(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> parts(1);
  for (std::size_t at = 0; at < size; ++at) {
    if (data[at] == 0) {
      parts.emplace_back();
    } else {
      parts.back().push_back(static_cast<char>(data[at]));
    }
  }
  return parts;
}

// `text` in C escapes, so that a finding's inputs can be pasted into a unit test.
inline std::string escaped(std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out = "\"";
  bool afterHexEscape = false;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    const bool hexDigit =
        (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (afterHexEscape && hexDigit) {
      out += "\"\"";  // ends the escape, so that the digit stays a character of its own
    }
    afterHexEscape = false;
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte >= 32 && byte < 127) {
      out += c;
    } else {
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
      afterHexEscape = true;
    }
  }
  return out + "\"";
}

using Labelled = std::pair<std::string_view, std::string>;

// Prints what failed and every labelled value, then aborts so that libFuzzer keeps the input.
[[noreturn]] inline void reportFinding(std::string_view what,
                                       std::initializer_list<Labelled> values) {
  std::fprintf(stderr, "\nfuzz finding: %.*s\n", static_cast<int>(what.size()), what.data());
  for (const Labelled& value : values) {
    std::fprintf(stderr, "  %.*s: %s\n", static_cast<int>(value.first.size()), value.first.data(),
                 value.second.c_str());
  }
  std::abort();
}

}  // namespace vtq::fuzz
