// Texts made from names found on disk, as they may be shown to a person.
#pragma once

#include <string>
#include <string_view>

#include "dos/control_characters.h"  // maskControlCharacters, for the texts below
#include "platform/platform.h"

namespace vtq {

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
