// Control characters in text that may be shown on a terminal, which would obey them.
#pragma once

#include <string>
#include <string_view>

namespace vtq {

// `text` with every control character written as "?": the C0 controls (below 32) and 127, the
// C1 controls U+0080 to U+009F as UTF-8, and the bytes 0x80 to 0x9F that are not part of a valid
// UTF-8 sequence (which some terminals obey as C1 controls). Each masked character becomes one
// "?", so the text keeps its width. Names shown on a terminal cannot send it sequences.
std::string maskControlCharacters(std::string_view text);

}  // namespace vtq
