// How many columns a terminal gives a text: wide characters and emoji take two, combining marks
// none.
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

// The columns of `text` on a terminal, cluster by cluster (grapheme_break.h), as terminals draw
// each cluster: an emoji cluster (a wide pictograph, or one made an emoji by the emoji selector,
// a skin tone or pictographs joined to it; a flag's two regional indicators; a keycap) takes 2,
// any other the sum of its characters' codePointColumns, where every byte that is not part of a
// UTF-8 character takes 1, as a terminal shows a replacement character for it. ASCII text is
// answered at a column a byte without looking for clusters.
std::size_t displayWidth(std::string_view text);

}  // namespace vtq
