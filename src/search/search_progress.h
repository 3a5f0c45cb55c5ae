// How far the search of one query has come: its counts, the pager's place and why it stopped.
#pragma once

#include <cstdint>
#include <string>

namespace vtq {

// The walk's progress, from the first root to the summary. Only the search changes it.
struct SearchProgress {
  bool stopRequested = false;  // set when the search must wind down
  bool entryFailed = false;    // the search stopped at a directory or drive it could not enter
  bool commandFailed = false;  // a match's command could not be run

  std::uint32_t linesSincePrompt = 0;  // listing lines since the last "Continue" pause
  std::uint64_t matchCount = 0;        // matching files
  std::uint64_t byteTotal = 0;         // their sizes in bytes

  std::string currentSpec;  // the file spec being searched
};

}  // namespace vtq
