// The recursive directory walk: counts, lists and acts on every match of the current spec.
#pragma once

#include <string>
#include <string_view>

#include "app/run_state.h"
#include "platform/platform.h"

namespace vtq {

// "\a\n!! Cannot Switch to: [PATH]!!\n": a directory or drive that cannot be entered.
std::string cannotSwitchMessage(std::string_view path);

// Walks the tree at `path` (an absolute start directory for the top call, a subdirectory name
// for the recursive calls) for state.currentSpec, then steps back to the parent.
void walkDirectory(RunState& state, Platform& platform, const std::string& path);

}  // namespace vtq
