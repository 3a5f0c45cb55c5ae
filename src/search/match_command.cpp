#include "search/match_command.h"

namespace vtq {

std::string expandCommand(std::string_view templateText, std::string_view, const Platform&) {
  return std::string(templateText);  // stub
}

void runMatchCommand(RunState&, Platform&, std::string_view) {}

}  // namespace vtq
