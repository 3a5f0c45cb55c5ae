// The command run for every match: "#1" in the template stands for the found file.
#pragma once

#include <string>
#include <string_view>

#include "app/run_state.h"
#include "platform/platform.h"
#include "search/shown_text.h"  // maskControlCharacters, for the line shown

namespace vtq {

// The command line for `name`: every "#1" of `templateText` replaced by the name, quoted for
// the quoting `syntax`'s interpreter is in at that point; any other "#" is kept as it is. Pure.
ExpandedCommand expandCommand(std::string_view templateText, std::string_view name,
                              CommandSyntax syntax);

// Expands, shows ("\n[LINE]\n") and runs the command for one match in the current directory.
// When the interpreter cannot be started, or the name stands where no quoting keeps it one
// word, "!! Cannot run: [LINE]!!" follows and the search goes on.
void runMatchCommand(RunState& state, Platform& platform, std::string_view name);

}  // namespace vtq
