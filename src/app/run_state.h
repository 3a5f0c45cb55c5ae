// The program-wide state of one run: the parser's, the query, the search's and the start location.
#pragma once

#include "platform/platform.h"
#include "query/query.h"
#include "query/query_reader.h"
#include "search/search_progress.h"

namespace vtq {

// Everything one run holds, each part owned by the layer that changes it. The process has
// exactly one (see app/run.h); tests make their own.
struct RunState {
  QueryReader reader;        // the command line being parsed
  Query query;               // what the parse yielded
  SearchProgress progress;   // how far the search has come
  SearchRoot startLocation;  // drive and directory current when the run started, as text
  HostLocation startPlace;   // the same by the host's stored names, for the restore
};

}  // namespace vtq
