// The running count of a long byte count: a line of its own below "Suppressing file listing -
// finding byte count only", shown on a terminal once the count has run for a second, rewritten
// in place and wiped before anything else is written, so that the screen ends as without it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace vtq {

// The count runs this long before its line first appears: most counts end sooner and show none.
inline constexpr double kProgressDelaySeconds = 1.0;
// The line is rewritten at most once in this time (five times a second).
inline constexpr double kProgressIntervalSeconds = 0.2;

// "12,345 match(es), 678,901,234 bytes, 4,567 directories".
std::string progressText(std::uint64_t matches, std::uint64_t bytes, std::uint64_t directories);

// The progress line of one run's byte count. The walk tells it of every directory it enters;
// the clock is read only then, so a walk that shows no progress never reads it.
class CountProgress {
 public:
  // A line for a count that began at `startTime` (platform.secondsNow()).
  CountProgress(Platform& platform, double startTime);

  // Counts a directory entered. True when the line is due, and is then to be shown: the count
  // has run for kProgressDelaySeconds, and it was last due kProgressIntervalSeconds ago or more.
  bool directoryEntered();

  // Writes the line with these totals over the one shown, leaving the cursor at its end.
  void show(std::uint64_t matches, std::uint64_t bytes);

  // Blanks the line shown and puts the cursor back at its start, where the line feed of the
  // next text finds it; nothing when no line is shown.
  void wipe();

 private:
  Platform& platform_;
  double startTime_;
  double lastShown_ = 0;  // when the line was last due
  bool everDue_ = false;
  std::uint64_t directories_ = 0;
  std::size_t shownWidth_ = 0;  // the columns of the line on screen; 0 when none is
  std::string line_;            // the text written, kept for its storage
};

}  // namespace vtq
