#include "search/match_command.h"

#include <optional>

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
  std::optional<std::string> reason;
  if (!command.runnable) {
    reason = "#1 stands where no quoting keeps this name one word";
  } else if (const std::optional<std::string> fault = platform.commandNameFault(name)) {
    reason = fault;
  } else if (!platform.runCommand(command.line)) {
    reason = platform.lastCommandFailure();
    if (!reason && platform.writeFailure()) {
      return;  // the output is lost and the run ends; main says why
    }
    if (!reason) {
      reason = "the command interpreter could not be started";
    }
  } else {
    return;
  }
  platform.write("!! Cannot run: [" + shown + "]!!\n");
  platform.writeError(commandFailureLine(command.line, *reason));
  state.commandFailed = true;
}

}  // namespace vtq
