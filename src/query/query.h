// The query as a value: where to search, what for, and what to do with each match. The parser
// fills it once; the plan echo and the search only read it.
#pragma once

#include <cstdint>
#include <string>

#include "containers/owning_list.h"

namespace vtq {

// A place to search, or a saved location: an upper-case drive letter and a directory absolute
// from the drive's root ("\" for the root). `drive` is 0 until it is assigned.
struct SearchRoot {
  char drive = 0;
  std::string directory = "\\";
  bool isCurrentDirectory = false;  // "." on its own: the directory the process stands in
  bool fromRange = false;           // a letter of a range ("D-H"), passed over when no drive
};

// What the search does with each match: one of three, as the command clause decides.
enum class Action : std::uint8_t {
  kList,        // no command clause: every match is listed
  kRunCommand,  // a command clause: the template runs for the matches, nothing is listed
  kCountBytes,  // the byte-count keyword: the matches are only counted
};

// One parsed query.
struct Query {
  OwningList<SearchRoot> rootList{true};   // search roots, in search order
  OwningList<std::string> specList{true};  // file specs, upper-case, in search order
  Action action = Action::kList;
  std::string commandText;  // the command clause, with its typed case; "#1" stands for a name
};

}  // namespace vtq
