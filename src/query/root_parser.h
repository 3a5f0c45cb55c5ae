// The first clause of a query: drive letters, letter ranges and drives with a start directory.
#pragma once

#include "query/query.h"
#include "query/query_reader.h"

namespace vtq {

// Reads one root or range at reader.parseCursor and, after a ",", the roots that follow, into
// query.rootList. True when the first item was a root; false, with nothing consumed, otherwise.
// An item "." (alone, or before "\" and a directory below it) is the start directory of the
// start drive, as `start` holds it, which must therefore be read before the parse.
bool parseRoots(QueryReader& reader, Query& query, const SearchRoot& start);

// Inserts the root of the start drive ("\" on `start`'s drive) at the front of query.rootList.
void addDefaultRoot(Query& query, const SearchRoot& start);

// Copies a start directory from reader.parseCursor, which stands on a "\", into `target`, with
// the case as typed: letters, digits, "\", bytes of 128 and above and the punctuation
// ! # $ % & ' ( ) + - . = @ ^ _ ` { } ~. Empty and "." names are dropped, ".." takes the name
// before it away (never above the root), and no "\" ends it unless it is the root.
void copyStartDirectory(QueryReader& reader, SearchRoot& target);

}  // namespace vtq
