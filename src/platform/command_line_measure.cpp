#include "platform/command_line_measure.h"

#include "dos/windows_interpreter.h"

namespace vtq {

std::size_t lineUnits(std::string_view text, const CommandLineMeasure& measure) {
  return measure.utf16 ? utf16Units(text) : text.size();
}

std::size_t blankSeparatedWords(std::string_view text) {
  std::size_t words = 0;
  bool inWord = false;
  for (const char c : text) {
    const bool blank = c == ' ' || c == '\t' || c == '\n';
    if (!blank && !inWord) {
      ++words;
    }
    inWord = !blank;
  }
  return words;
}

std::size_t lineCost(std::size_t units, std::size_t words, const CommandLineMeasure& measure) {
  return units + words * measure.wordCost + measure.endCost;
}

std::size_t kernelArgumentRoom(std::size_t argumentSpace,
                               std::span<const std::string_view> environment,
                               std::size_t pointerSize, std::size_t margin) {
  std::size_t room = argumentSpace;
  for (const std::string_view variable : environment) {
    const std::size_t cost = variable.size() + 1 + pointerSize;
    room = room > cost ? room - cost : 0;
  }
  return room > margin ? room - margin : 0;
}

}  // namespace vtq
