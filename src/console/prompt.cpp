#include "console/prompt.h"

namespace vtq {

void flushKeyboard(Platform& platform) {
  while (platform.keyWaiting()) {
    platform.readKey();
  }
}

std::string promptText(std::string_view label) {
  return std::string(label) + "? ([Y]/N): ";
}

std::string promptErasure(std::size_t length) {
  std::string erasure;
  for (std::size_t i = 0; i < length; ++i) {
    erasure += "\b \b";
  }
  return erasure;
}

bool askYesNo(Platform& platform, std::string_view label) {
  flushKeyboard(platform);
  const std::string prompt = promptText(label);
  platform.writePrompt(prompt);
  const int key = platform.readKey();
  const bool yes = key == 'y' || key == 'Y' || key == '\r' || key == '\n';
  platform.writePrompt(promptErasure(prompt.size()));
  return yes;
}

bool askAfterBlankLine(Platform& platform, std::string_view label) {
  platform.write("\n");
  return askYesNo(platform, label);
}

}  // namespace vtq
