// Characters of host names: UTF-8 sequences, with every other byte a character of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vtq {

// One character of a name: a whole UTF-8 sequence, or a single byte that does not begin one.
struct Character {
  char32_t codePoint;   // the decoded code point, or the byte itself when `valid` is false
  std::uint8_t length;  // in bytes, 1 to 4
  bool valid;           // false for a byte that is not part of a valid sequence
};

// The character at text[at] (at < text.size()). A sequence is valid when it is complete, not
// overlong and at most U+10FFFF; encoded surrogates count as valid, since the Windows host writes
// a name's unpaired UTF-16 surrogate that way and Windows counts it as one character.
Character characterAt(std::string_view text, std::size_t at);

// Length in bytes of the character at text[at]. Matching ("?" is one character) and the
// listing's column padding count characters this way.
inline std::size_t characterLength(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  return lead < 0x80 ? 1 : characterAt(text, at).length;
}

// Appends the UTF-8 form of `point` (at most U+10FFFF) to `out`.
void appendUtf8(std::string& out, char32_t point);

}  // namespace vtq
