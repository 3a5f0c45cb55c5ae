#include "platform/win32/text.h"

#include <cstdint>

#include "dos/utf8.h"

namespace vtq::win32 {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool isHighSurrogate(char32_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}

bool isLowSurrogate(char32_t unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

void appendUtf16(std::wstring& out, char32_t point) {
  if (point < 0x10000) {
    out.push_back(static_cast<wchar_t>(point));
  } else {
    point -= 0x10000;
    out.push_back(static_cast<wchar_t>(0xD800 + (point >> 10)));
    out.push_back(static_cast<wchar_t>(0xDC00 + (point & 0x3FF)));
  }
}

// The length a sequence with lead byte `lead` has, or 0 when `lead` cannot start one.
std::size_t sequenceLength(unsigned char lead) {
  if (lead < 0x80) {
    return 1;
  }
  if (lead >= 0xC2 && lead <= 0xDF) {
    return 2;
  }
  if (lead >= 0xE0 && lead <= 0xEF) {
    return 3;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    return 4;
  }
  return 0;
}

bool isContinuation(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

// Decodes the sequence at `at`; returns its length, or 0 when it is not a valid sequence (too
// short, overlong or beyond U+10FFFF). Encoded surrogates are accepted: toUtf8 writes them.
std::size_t decode(std::string_view text, std::size_t at, char32_t& point) {
  const auto lead = static_cast<unsigned char>(text[at]);
  const std::size_t length = sequenceLength(lead);
  if (length == 0 || at + length > text.size()) {
    return 0;
  }
  point = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(text[at + i]);
    if (!isContinuation(byte)) {
      return 0;
    }
    point = (point << 6) | (byte & 0x3F);
  }
  static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (point < kSmallest[length] || point > 0x10FFFF) {
    return 0;
  }
  return length;
}

}  // namespace

std::string toUtf8(std::wstring_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t unit = static_cast<std::uint16_t>(text[i]);
    if (isHighSurrogate(unit) && i + 1 < text.size()) {
      const char32_t next = static_cast<std::uint16_t>(text[i + 1]);
      if (isLowSurrogate(next)) {
        unit = 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00);
        ++i;
      }
    }
    appendUtf8(out, unit);
  }
  return out;
}

std::wstring toUtf16(std::string_view text) {
  std::wstring out;
  out.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    char32_t point = 0;
    const std::size_t length = decode(text, at, point);
    if (length == 0) {
      appendUtf16(out, kReplacement);
      ++at;
    } else {
      appendUtf16(out, point);
      at += length;
    }
  }
  return out;
}

std::size_t completeUtf8Prefix(std::string_view text) {
  // Look back over at most three continuation bytes for the lead of the last sequence.
  std::size_t back = 0;
  while (back < 3 && back < text.size() &&
         isContinuation(static_cast<unsigned char>(text[text.size() - 1 - back]))) {
    ++back;
  }
  if (back == text.size()) {
    return text.size();  // continuation bytes only: nothing to wait for
  }
  const std::size_t leadAt = text.size() - 1 - back;
  const std::size_t length = sequenceLength(static_cast<unsigned char>(text[leadAt]));
  if (length > back + 1) {
    return leadAt;
  }
  return text.size();
}

std::string withCrLf(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    if (c == '\n') {
      out.push_back('\r');
    }
    out.push_back(c);
  }
  return out;
}

}  // namespace vtq::win32
