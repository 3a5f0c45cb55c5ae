#include "search/match_command.h"

namespace vtq {

ExpandedCommand expandCommand(std::string_view templateText, std::string_view name,
                              CommandSyntax syntax) {
  return expandCommandText(templateText, name, syntax);
}

void runMatchCommand(RunState& state, Platform& platform, std::string_view name) {
  const ExpandedCommand command = expandCommand(state.commandText, name, platform.commandSyntax());
  // The line shown is the line run; only a terminal gets its control characters masked.
  const std::string shown =
      platform.outputIsTerminal() ? maskControlCharacters(command.line) : command.line;
  platform.write("\n[" + shown + "]\n");
  if (!command.runnable || !platform.runCommand(command.line)) {
    platform.write("!! Cannot run: [" + shown + "]!!\n");
  }
}

}  // namespace vtq
