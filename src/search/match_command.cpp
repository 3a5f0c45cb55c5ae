#include "search/match_command.h"

namespace vtq {
namespace {

bool isControlCharacter(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 32 || byte == 127;
}

}  // namespace

std::string maskControlCharacters(std::string_view text) {
  std::string masked(text);
  for (char& c : masked) {
    if (isControlCharacter(c)) {
      c = '?';
    }
  }
  return masked;
}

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
