// The program-wide state of one run: the parser's, the query, the search's and the start location.
#pragma once

#include <vector>

#include "platform/platform.h"
#include "query/query.h"
#include "query/query_reader.h"
#include "search/search_progress.h"
#include "search/start_directory.h"

namespace vtq {

// Everything one run holds, each part owned by the layer that changes it. The process has
// exactly one (see app/run.h); tests make their own.
struct RunState {
  QueryReader reader;                // the command line being parsed
  Query query;                       // what the parse yielded
  SearchProgress progress;           // how far the search has come
  SearchRoot startLocation;          // drive and directory current when the run started, as text
  HostLocation startPlace;           // the same by the host's stored names
  OpenedDirectory currentDirectory;  // the directory itself, held from the start for "."
  std::vector<ResolvedRoot> roots;   // the query's roots, opened before the prompt, in order
};

}  // namespace vtq
