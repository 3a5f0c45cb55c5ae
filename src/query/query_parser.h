// The parse sequence: search roots, file specs and the command clause.
#pragma once

#include <cstdint>

#include "dos/command_quoting.h"
#include "query/query.h"
#include "query/query_reader.h"

namespace vtq {

// Why a query is unusable, for console/ to tell the user (queryErrorText); kNone when it is not.
enum class QueryError : std::uint8_t {
  kNone,
  kNoSpecs,        // no file spec before the command clause
  kBadCommand,     // a command clause that holds no command
  kBatchNotAWord,  // a "#*" glued to other text or in quotes
  kBothTokens,     // "#1" and "#*" in one command
};

// Parses the whole query from `reader` into `query`, with `start` (the start location) for the
// root "."; a command template is read by the rules of `syntax`, the interpreter that will run
// it. The reason it is unusable, a template whose "#*" is not a word of its own or that holds
// "#1" too included; kNone when it is usable. Nothing is written: the caller shows the reason.
QueryError parseQuery(QueryReader& reader, Query& query, const SearchRoot& start,
                      CommandSyntax syntax);

// Reads one spec and, after a ",", the specs behind it. True when the first spec is non-empty.
bool parseSpecs(QueryReader& reader, Query& query);

// Reads the command clause into query.commandText and sets query.action. False when it is
// present but empty.
bool parseCommand(QueryReader& reader, Query& query);

}  // namespace vtq
