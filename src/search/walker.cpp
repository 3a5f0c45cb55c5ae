#include "search/walker.h"

namespace vtq {

std::string cannotSwitchMessage(std::string_view path) {
  return "\a\n!! Cannot Switch to: [" + std::string(path) + "]!!\n";
}

void walkDirectory(RunState&, Platform&, const std::string&) {}  // stub

}  // namespace vtq
