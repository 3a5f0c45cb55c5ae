// Texts made from names found on disk, as they may be shown to a person.
#pragma once

#include <string>
#include <string_view>

#include "platform/platform.h"

namespace vtq {

// `text` with every control character written as "?": the C0 controls (below 32) and 127, the
// C1 controls U+0080 to U+009F as UTF-8, and the bytes 0x80 to 0x9F that are not part of a valid
// UTF-8 sequence (which some terminals obey as C1 controls). Each masked character becomes one
// "?", so the text keeps its width. Names shown on a terminal cannot send it sequences.
std::string maskControlCharacters(std::string_view text);

// "vtq: cannot enter PATH: REASON\n", the line for standard error that says why a directory
// could not be entered; the path is masked, as it holds names found on disk.
std::string entryFailureLine(const EntryFailure& failure);

// "vtq: cannot return to PATH: REASON\n", the line for standard error when the start location
// could not be made current again at the end of a run; the path is masked as above.
std::string restoreFailureLine(const EntryFailure& failure);

// "vtq: cannot run LINE: REASON\n", the line for standard error when a command was not run; the
// line is masked, as it holds a name found on disk.
std::string commandFailureLine(std::string_view line, std::string_view reason);

}  // namespace vtq
