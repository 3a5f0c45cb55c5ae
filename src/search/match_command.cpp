#include "search/match_command.h"

namespace vtq {

std::string expandCommand(std::string_view templateText, std::string_view name,
                          const Platform& platform) {
  const std::string quotedName = platform.quoteNameForCommand(name);
  std::string line;
  line.reserve(templateText.size() + quotedName.size());
  for (std::size_t at = 0; at < templateText.size(); ++at) {
    if (templateText[at] == '#' && at + 1 < templateText.size() && templateText[at + 1] == '1') {
      line += quotedName;
      ++at;
    } else {
      line.push_back(templateText[at]);
    }
  }
  return line;
}

void runMatchCommand(RunState& state, Platform& platform, std::string_view name) {
  const std::string line = expandCommand(state.commandText, name, platform);
  // The line shown is the line run; only a terminal gets its control characters masked.
  const std::string shown = platform.outputIsTerminal() ? maskControlCharacters(line) : line;
  platform.write("\n[" + shown + "]\n");
  if (!platform.runCommand(line)) {
    platform.write("!! Cannot run: [" + shown + "]!!\n");
  }
}

}  // namespace vtq
