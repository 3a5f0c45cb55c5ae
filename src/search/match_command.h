// The command run for the matches: "#1" in the template stands for one found file, "#*" for all
// the matches of a directory, as few command lines as the host can start.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "query/query.h"
#include "search/search_progress.h"
#include "search/shown_text.h"  // maskControlCharacters, for the line shown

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
  bool fits = true;  // false: a single name whose line alone is longer than the limit
};

// `names` split, in order, into the fewest lines of at most `limit` bytes, each with at least
// one name. A name that cannot go into any line (its own line is longer than `limit`, or it
// stands where no quoting keeps it one word, `command.runnable` false) gets a line of its own,
// to be shown and refused; the lines before and after it go on around it. Pure.
std::vector<BatchLine> splitBatch(std::string_view templateText, std::span<const std::string> names,
                                  CommandSyntax syntax, std::size_t limit);

// Expands, shows ("\n[LINE]\n") and runs the command for one match in `directory`, the match's.
// When the interpreter cannot be started, or the name stands where no quoting keeps it one
// word, "!! Cannot run: [LINE]!!" follows and the search goes on.
void runMatchCommand(const Query& query, SearchProgress& search, Platform& platform,
                     const HostDirectory& directory, std::string_view name);

// Shows and runs the lines of splitBatch for `names`, the matches in `directory` for
// the spec being searched, within the host's commandLineLimit. A name the host refuses for
// commands (commandNameFault), or one that cannot go into any line, gets a line of its own with
// "!! Cannot run: [LINE]!!", and the others go on. Stops once the output is lost.
void runBatchCommands(const Query& query, SearchProgress& search, Platform& platform,
                      const HostDirectory& directory, std::span<const std::string> names);

}  // namespace vtq
