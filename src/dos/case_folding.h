// Case-insensitive comparison of names: Unicode's simple case folding (statuses C and S of its
// CaseFolding table), one character at a time; a byte that is not valid UTF-8 equals only itself.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vtq {

// The simple case folding of `point` (mostly its lower case: 'A' gives 'a', U+03A3 gives
// U+03C3); code points without a folding, and values beyond Unicode, are returned as they are.
char32_t foldCodePoint(char32_t point);

// A first value beyond every code point: a byte that is not valid UTF-8 is keyed above it.
inline constexpr char32_t kFirstByteKey = 0x110000;

// The character at text[at] (at < text.size()), ready to compare: `key` equals another
// character's key exactly when the two are the same character ignoring case.
struct FoldedCharacter {
  char32_t key;        // the folded code point, or kFirstByteKey + byte for a stray byte
  std::size_t length;  // in bytes
};

// foldedCharacterAt for a character whose first byte is 128 or above.
FoldedCharacter foldedNonAsciiCharacterAt(std::string_view text, std::size_t at);

// The ASCII case is inline: names are mostly ASCII, and the matcher asks for every character.
inline FoldedCharacter foldedCharacterAt(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  if (lead < 0x80) {
    return {(lead >= 'A' && lead <= 'Z') ? char32_t{lead} + ('a' - 'A') : char32_t{lead}, 1};
  }
  return foldedNonAsciiCharacterAt(text, at);
}

// True when `a` and `b` hold the same characters ignoring case ("R\xC3\xA9sum\xC3\xA9" and
// "R\xC3\x89SUM\xC3\x89" are equal).
bool equalsIgnoringCase(std::string_view a, std::string_view b);

// `text` with every valid character folded and written again as UTF-8, and every other byte
// kept: two names fold to the same text exactly when equalsIgnoringCase holds for them, so the
// folded text can key a lookup.
std::string foldCase(std::string_view text);

}  // namespace vtq
