#include "console/plan.h"

namespace vtq {

void showRoots(const RunState&, Platform&) {}
void showSpecs(const RunState&, Platform&) {}
void showCommand(const RunState&, Platform&) {}
std::string formatGrouped(std::uint64_t value) {
  return std::to_string(value);
}

void showSummary(const RunState& state, Platform& platform, double) {
  platform.write("\n*- " + std::to_string(state.matchCount) + " match(es) found occupying " +
                 formatGrouped(state.byteTotal) + " bytes\n");
}

}  // namespace vtq
