// Notes for a newcomer on parts of a query that the grammar reads otherwise than they look.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"
#include "query/query.h"
#include "query/query_reader.h"

namespace vtq {

// The notes on a query that parsed, one line each ("vtq: note: ...\n"), in the order their parts
// stand in the query, quoting the text as typed: a spec that holds "/", text between the specs
// and the "[" or after the "]" (which the command clause ignores), and a command without
// brackets whose first word is a wildcard or a name the specs match. `reader` is as the parse
// left it: its cursor where the command clause begins. Empty for an ordinary query.
std::vector<std::string> queryHints(const QueryReader& reader, const Query& query);

// Writes the notes, if any, to standard error; the first comes after a line break, which ends
// the banner's row where both streams share a terminal. Standard output is left as it is.
void writeQueryHints(const QueryReader& reader, const Query& query, HostConsole& console);

}  // namespace vtq
