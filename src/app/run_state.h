// The program-wide state of one run, shared by every subsystem.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "containers/owning_list.h"

namespace vtq {

// A place to search, or a saved location: an upper-case drive letter and a directory absolute
// from the drive's root ("\" for the root). `drive` is 0 until it is assigned.
struct SearchRoot {
  char drive = 0;
  std::string directory = "\\";
};

// Flags, counters and texts of one run. The process has exactly one (see app/run.h); tests make
// their own.
struct RunState {
  OwningList<SearchRoot> rootList{true};   // search roots, in search order
  OwningList<std::string> specList{true};  // file specs, upper-case, in search order

  bool stopRequested = false;  // set when the search must wind down
  bool commandMode = false;    // the query has a non-empty command clause
  bool listingEnabled = true;  // matches are listed (cleared by a command clause)
  bool byteCountOnly = false;  // the command clause is the byte-count keyword
  bool entryFailed = false;    // the search stopped at a directory or drive it could not enter
  bool commandFailed = false;  // a match's command could not be run

  std::uint32_t linesSincePrompt = 0;  // listing lines since the last "Continue" pause
  std::uint64_t matchCount = 0;        // matching files
  std::uint64_t byteTotal = 0;         // their sizes in bytes

  std::string commandText;      // the command template, with its typed case; "#1" stands for a name
  std::size_t parseCursor = 0;  // the one read position of all parsers, in queryText
  std::string currentSpec;      // the file spec being searched
  SearchRoot startLocation;     // drive and directory current when the run started
  std::string queryText;        // the joined command line, upper-cased
  std::string typedText;        // the same text with the case as typed, position for position
};

}  // namespace vtq
