// The lines vtq writes to standard error: why it could not enter, return, run or start, with
// what they quote from disk or the environment masked.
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

// "vtq: write error: REASON\n", the line for standard error when standard output failed.
std::string writeFailureLine(std::string_view reason);

// "vtq: PATH holds ENTRY, which is not an absolute directory: ...\n", the refusal to run commands
// that would look for their program in the found file's directory, where anyone who can write
// there could plant one. An empty `entry` is "an empty entry"; any other is quoted and masked.
std::string unsafeSearchPathLine(std::string_view entry);

}  // namespace vtq
