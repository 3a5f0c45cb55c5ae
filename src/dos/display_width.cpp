#include "dos/display_width.h"

#include <algorithm>

#include "dos/display_width_table.h"
#include "dos/utf8.h"

namespace vtq {

int codePointColumns(char32_t point) {
  if (point < kWidthRuns[0].first) {
    return 1;  // Latin text, most of what names hold, is answered without a search
  }
  const WidthRun* end = kWidthRuns + kWidthRunCount;
  // The first run that ends at or after `point`: it holds `point` when it starts at or before it.
  const WidthRun* run = std::lower_bound(kWidthRuns, end, point,
                                         [](const WidthRun& r, char32_t p) { return r.last < p; });
  return run != end && run->first <= point ? run->columns : 1;
}

std::size_t displayWidth(std::string_view text) {
  std::size_t columns = 0;
  for (std::size_t at = 0; at < text.size();) {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) {
      ++columns;
      ++at;
      continue;
    }
    const Character character = characterAt(text, at);
    columns += character.valid ? codePointColumns(character.codePoint) : 1;
    at += character.length;
  }
  return columns;
}

}  // namespace vtq
