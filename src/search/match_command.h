// The command run for the matches: "#1" in the template stands for one found file, "#*" for all
// the matches of a directory, as few command lines as the host can start.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/shown_text.h"  // maskControlCharacters, for the line shown
#include "platform/platform.h"
#include "query/query.h"
#include "search/search_progress.h"

namespace vtq {

// The command line for `name`: every "#1" of `templateText` replaced by the name, quoted for
// the quoting `syntax`'s interpreter is in at that point; any other "#" is kept as it is. Pure.
ExpandedCommand expandCommand(std::string_view templateText, std::string_view name,
                              CommandSyntax syntax);

// The command line for the names of a batch: every "#*" of `templateText` replaced by the
// names, each written as "#1" would be written there, separated by single blanks. Pure.
ExpandedCommand expandBatchCommand(std::string_view templateText,
                                   std::span<const std::string> names, CommandSyntax syntax);

// One command line of a batch: the names [first, first + count) and the line that runs them.
struct BatchLine {
  ExpandedCommand command;
  std::size_t first = 0;
  std::size_t count = 0;
  bool fits = true;  // false: a single name whose line alone costs more than the measure's room
};

// The line of the names from names[first] on: as many as fit, in order, in a line that costs at
// most `measure`'s room, at least one. Each "#*" is a word of its own, so each name costs, at
// each of them, its quoted text, a blank and one word. A name that cannot go into any line (its
// own line costs too much, or it stands where no quoting keeps it one word, `command.runnable`
// false) gets a line of its own, to be shown and refused; a line before it ends there. Pure.
BatchLine nextBatchLine(std::string_view templateText, std::span<const std::string> names,
                        std::size_t first, CommandSyntax syntax, const CommandLineMeasure& measure);

// `names` split, in order, into the lines nextBatchLine makes one after another. Pure.
std::vector<BatchLine> splitBatch(std::string_view templateText, std::span<const std::string> names,
                                  CommandSyntax syntax, const CommandLineMeasure& measure);

// Expands, shows ("\n[LINE]\n") and runs the command for one match in `directory`, the match's.
// When the interpreter cannot be started, or the name stands where no quoting keeps it one
// word, "!! Cannot run: [LINE]!!" follows and the search goes on.
void runMatchCommand(const Query& query, SearchProgress& search, Platform& platform,
                     const HostDirectory& directory, std::string_view name);

// Shows and runs the lines of nextBatchLine for `names`, the matches in `directory` for the spec
// being searched, by the host's commandLineMeasure, each made, run and let go before the next is
// made. A line the host still finds too long (lastCommandLength) is split in two and each half
// run in its place, down to a single name. A name the host refuses for commands
// (commandNameFault), one that cannot go into any line, or one whose line alone cannot start
// gets a line of its own with "!! Cannot run: [LINE]!!", and the others go on. Stops once the
// output is lost.
void runBatchCommands(const Query& query, SearchProgress& search, Platform& platform,
                      const HostDirectory& directory, std::span<const std::string> names);

// runBatchCommands for the names of `files` (indices into `entries`), which are copied only a
// line's worth at a time.
void runBatchCommands(const Query& query, SearchProgress& search, Platform& platform,
                      const HostDirectory& directory, const FoundEntries& entries,
                      std::span<const std::uint32_t> files);

}  // namespace vtq
