// The parse sequence: search roots, file specs and the command clause.
#pragma once

#include <string_view>

#include "platform/platform.h"
#include "query/query.h"
#include "query/query_reader.h"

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

// Parses the whole query from `reader` into `query`, with `start` (the start location) for the
// root "."; prints the failure message and returns false when it is unusable, a command template
// whose "#*" is not a word of its own or that holds "#1" too included.
bool parseQuery(QueryReader& reader, Query& query, const SearchRoot& start, Platform& platform);

// Reads one spec and, after a ",", the specs behind it. True when the first spec is non-empty.
bool parseSpecs(QueryReader& reader, Query& query);

// Reads the command clause into query.commandText and sets query.action. False when it is
// present but empty.
bool parseCommand(QueryReader& reader, Query& query);

}  // namespace vtq
