// The run spine: the entry function and the fixed order of a run's phases.
#pragma once

#include <string>
#include <vector>

#include "app/run_state.h"
#include "platform/platform.h"

namespace vtq {

// Exit statuses of a run.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;          // parse failure, out of memory, entry failure
inline constexpr int kExitRestoreFailed = 255;  // the start directory could not be restored

// The entry function: banner, usage and help forms, then the query. `arguments` excludes the
// program name. Returns the process exit status.
int main(RunState& state, Platform& platform, const std::vector<std::string>& arguments);

// Splits every argument into words at spaces and tabs, as a DOS command line arrived.
std::vector<std::string> splitArguments(const std::vector<std::string>& arguments);

// The parser's reader for the words: queryText (upper-cased) and typedText (as typed) joined
// with no blank between words until the first word that begins with "[", one blank before it
// and every later word; parseCursor at the start.
QueryReader joinArguments(const std::vector<std::string>& words);

// Reads the current drive and directory into state.startLocation. False when the current
// directory cannot be read (the run then says so and ends with status 1).
bool saveStartLocation(RunState& state, Platform& platform);

// Parse, plan, confirmation and search. Returns the exit status.
int runQuery(RunState& state, Platform& platform);

// Opens the start directory of every root of the query once, before the person is asked to
// proceed: "." is the directory held since saveStartLocation, so that what they confirm is what
// is searched, whatever is renamed or swapped meanwhile.
void resolveRoots(RunState& state, Platform& platform);

// The search loop over every (root, spec) pair of the roots resolveRoots opened, the summary and
// the restore of the start directory. A root that cannot be entered is reported and the search
// goes on with the next. Returns 0, or -1 when the start directory could not be made current
// again.
int searchAll(RunState& state, Platform& platform);

// The process's one run state.
RunState& processRunState();

}  // namespace vtq
