// How many columns a terminal gives a text: wide characters take two, combining marks none.
#pragma once

#include <cstddef>
#include <string_view>

namespace vtq {

// The columns of `point` on a terminal (the classic wcwidth rules): 2 for an East Asian wide or
// fullwidth character (CJK, kana, Hangul syllables, emoji of emoji presentation), 0 for a
// nonspacing or enclosing mark, a format character other than the soft hyphen, and a Hangul
// medial vowel or final consonant, all drawn over or joined to the character before; 1 for every
// other code point, control characters included (names reach a terminal with them masked).
int codePointColumns(char32_t point);

// The columns of `text` on a terminal: each valid UTF-8 character by codePointColumns, and every
// byte that is not part of one 1, as a terminal shows a replacement character for it.
std::size_t displayWidth(std::string_view text);

}  // namespace vtq
