// The running count of a long byte count: a line of its own below "Suppressing file listing -
// finding byte count only", shown on a terminal once the count has run for a second, rewritten
// in place and wiped before anything else is written, so that the screen ends as without it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "console/search_lines.h"  // progressText, the line written
#include "platform/platform.h"

namespace vtq {

// The count runs this long before its line first appears: most counts end sooner and show none.
inline constexpr double kProgressDelaySeconds = 1.0;
// The line is rewritten at most once in this time (five times a second).
inline constexpr double kProgressIntervalSeconds = 0.2;
// Within one directory the clock is read once per this many files counted: often enough for a
// directory of millions, seldom enough to cost nothing beside the counting.
inline constexpr std::size_t kProgressFilesPerReading = 4096;

// The progress line of one run's byte count. The walk tells it of every directory it enters and
// of every file it counts; the clock is read at each directory and once per
// kProgressFilesPerReading files within one, so a huge directory still shows its count. The line
// is cut to the terminal's width, asked at each writing, and never wraps.
class CountProgress {
 public:
  // A line for a count that began at `startTime` (platform.secondsNow()).
  CountProgress(Platform& platform, double startTime);

  // Counts a directory entered. True when the line is due, and is then to be shown: the count
  // has run for kProgressDelaySeconds, and it was last due kProgressIntervalSeconds ago or more.
  bool directoryEntered();

  // Counts a file of the directory being walked. At every kProgressFilesPerReading-th file since
  // the clock was last read, reads it: true when the line is due, as for directoryEntered.
  bool fileCounted();

  // Writes the line with these totals over the one shown, leaving the cursor at its end. The
  // text is cut to one column less than the terminal's width, so that the cursor never passes
  // the last column (a console wraps there at once); nothing is cut when the width is unknown.
  void show(std::uint64_t matches, std::uint64_t bytes);

  // Blanks the line shown and puts the cursor back at its start, where the line feed of the
  // next text finds it; nothing when no line is shown.
  void wipe();

 private:
  // Reads the clock: whether the line is due now.
  bool dueNow();
  // The columns the line may take on the terminal as it is now.
  std::size_t room() const;

  Platform& platform_;
  double startTime_;
  double lastShown_ = 0;  // when the line was last due
  bool everDue_ = false;
  std::uint64_t directories_ = 0;
  std::size_t filesSinceReading_ = 0;  // files counted since the clock was last read
  std::size_t shownWidth_ = 0;         // the columns of the line on screen; 0 when none is
  std::string line_;                   // the text written, kept for its storage
};

}  // namespace vtq
