// The parse sequence: search roots, file specs and the command clause.
#pragma once

#include <string_view>

#include "app/run_state.h"
#include "platform/platform.h"

namespace vtq {

inline constexpr std::string_view kNoSpecsMessage =
    "\n\nPlease define file specs to search for!\n"
    "Type vTQ /? (or) vTQ HELP, if you need assistance\n";
inline constexpr std::string_view kBadCommandMessage =
    "\n\nError in Dos Command!\n"
    "Make sure it was surrounded by brackets, ie: [DO THIS #1]\n";
inline constexpr std::string_view kBatchNotAWordMessage =
    "\n\nError in Dos Command!\n"
    "#* must stand alone as a word, outside quotes, ie: [DO THIS #*]\n";
inline constexpr std::string_view kBothTokensMessage =
    "\n\nError in Dos Command!\n"
    "Use #1 (a command per file) or #* (a command per directory), not both\n";

// Parses the whole query; prints the failure message and returns false when it is unusable,
// a command template whose "#*" is not a word of its own or that holds "#1" too included.
bool parseQuery(RunState& state, Platform& platform);

// Reads one spec and, after a ",", the specs behind it. True when the first spec is non-empty.
bool parseSpecs(RunState& state);

// Reads the command clause and sets the mode flags. False when it is present but empty.
bool parseCommand(RunState& state);

}  // namespace vtq
