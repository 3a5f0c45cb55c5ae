#include "search/progress.h"

#include <algorithm>

#include "console/plan.h"

namespace vtq {

std::string progressText(std::uint64_t matches, std::uint64_t bytes, std::uint64_t directories) {
  return formatGrouped(matches) + " match(es), " + formatGrouped(bytes) + " bytes, " +
         formatGrouped(directories) + " directories";
}

CountProgress::CountProgress(Platform& platform, double startTime)
    : platform_(platform), startTime_(startTime) {}

bool CountProgress::directoryEntered() {
  ++directories_;
  const double now = platform_.secondsNow();
  if (now - startTime_ < kProgressDelaySeconds) {
    return false;
  }
  if (everDue_ && now - lastShown_ < kProgressIntervalSeconds) {
    return false;
  }
  lastShown_ = now;
  everDue_ = true;
  return true;
}

void CountProgress::show(std::uint64_t matches, std::uint64_t bytes) {
  const std::string text = progressText(matches, bytes, directories_);
  line_.assign(1, '\r');
  line_ += text;
  // The totals only grow, so the text never gets shorter; were it to, blanks cover the rest.
  if (text.size() < shownWidth_) {
    line_.append(shownWidth_ - text.size(), ' ');
  }
  platform_.write(line_);
  shownWidth_ = std::max(shownWidth_, text.size());
}

void CountProgress::wipe() {
  if (shownWidth_ == 0) {
    return;
  }
  // Carriage returns and blanks: every terminal and the Windows console take them alike.
  line_.assign(1, '\r');
  line_.append(shownWidth_, ' ');
  line_ += '\r';
  platform_.write(line_);
  shownWidth_ = 0;
}

}  // namespace vtq
