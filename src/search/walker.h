// The directory walk: counts, lists and acts on every match of the current spec.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/search_lines.h"  // the listing line and kLinesPerPage, which the walk writes
#include "platform/platform.h"
#include "query/query.h"
#include "search/search_progress.h"
#include "search/start_directory.h"

namespace vtq {

class CountProgress;

// Walks the tree at `start` for search.currentSpec, doing the query's action with every match.
// Depth first, files before subdirectories, each directory listed once and entered by the handle
// of its parent; the depth of the tree is bounded by memory only, not by the stack.
void walkDirectory(const Query& query, SearchProgress& search, Platform& platform,
                   const WalkStart& start);

// Searches the tree at `start` for every spec of query.specList in list order: every match of a
// spec under it before any match of the next, exactly as one walkDirectory per spec would. In
// listing and byte-count modes with several specs the tree is read only once: the first spec is
// handled as the walk goes, the matches of the later specs are kept and then handled spec by
// spec. With a command every spec gets a live walk of its own. `progress`, when given, is told of
// every directory entered and shows the running count. A start that could not be opened is
// reported once ("Cannot Switch to"), the search marked failed, and the search goes on.
void searchTree(const Query& query, SearchProgress& search, Platform& platform,
                const WalkStart& start, CountProgress* progress = nullptr);

}  // namespace vtq
