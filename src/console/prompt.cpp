#include "console/prompt.h"

namespace vtq {
namespace {

constexpr int kCarriageReturn = 13;
constexpr int kLineFeed = 10;

// Enter reaches us as a carriage return from a terminal in raw mode and as a line feed from a
// pipe or a terminal that translates it; both accept the default. Everything else, including
// the end of input (-1) and keys without a character (0), declines.
bool isYesKey(int key) {
  return key == 'y' || key == 'Y' || key == kCarriageReturn || key == kLineFeed;
}

}  // namespace

void flushKeyboard(HostConsole& console) {
  while (console.keyWaiting()) {
    console.readKey();
  }
}

std::string promptText(std::string_view label) {
  return std::string(label) + "? ([Y]/N): ";
}

std::string promptErasure(std::size_t length) {
  std::string erasure;
  erasure.reserve(length * 3);
  for (std::size_t i = 0; i < length; ++i) {
    erasure += "\b \b";
  }
  return erasure;
}

bool askYesNo(HostConsole& console, std::string_view label) {
  flushKeyboard(console);
  const std::string prompt = promptText(label);
  console.writePrompt(prompt);
  const bool yes = isYesKey(console.readKey());
  console.writePrompt(promptErasure(prompt.size()));
  return yes;
}

bool askAfterBlankLine(HostConsole& console, std::string_view label) {
  console.write("\n");
  return askYesNo(console, label);
}

}  // namespace vtq
