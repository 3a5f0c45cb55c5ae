#include "search/progress.h"

#include <algorithm>

namespace vtq {

CountProgress::CountProgress(Platform& platform, double startTime)
    : platform_(platform), startTime_(startTime) {}

bool CountProgress::directoryEntered() {
  ++directories_;
  return dueNow();
}

bool CountProgress::fileCounted() {
  if (++filesSinceReading_ < kProgressFilesPerReading) {
    return false;
  }
  return dueNow();
}

bool CountProgress::dueNow() {
  filesSinceReading_ = 0;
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

std::size_t CountProgress::room() const {
  const std::size_t columns = platform_.terminalColumns();
  return columns == 0 ? std::string::npos : columns - 1;
}

void CountProgress::show(std::uint64_t matches, std::uint64_t bytes) {
  const std::size_t fits = room();
  std::string text = progressText(matches, bytes, directories_);
  if (text.size() > fits) {
    text.resize(fits);  // the text is ASCII: a byte is a column
  }
  // What was shown beyond the terminal's width, were it narrowed since, is no longer on the line.
  const std::size_t onLine = std::min(shownWidth_, fits);
  line_.assign(1, '\r');
  line_ += text;
  // The totals only grow, so the text never gets shorter unless cut; then blanks cover the rest.
  if (text.size() < onLine) {
    line_.append(onLine - text.size(), ' ');
  }
  platform_.write(line_);
  shownWidth_ = std::max(onLine, text.size());
}

void CountProgress::wipe() {
  if (shownWidth_ == 0) {
    return;
  }
  // Carriage returns and blanks: every terminal and the Windows console take them alike.
  line_.assign(1, '\r');
  line_.append(std::min(shownWidth_, room()), ' ');
  line_ += '\r';
  platform_.write(line_);
  shownWidth_ = 0;
}

}  // namespace vtq
