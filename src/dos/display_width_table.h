// The columns of Unicode's wide and zero-width characters, generated into
// display_width_table.cpp.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vtq {

// The code points first to last take `columns` columns each: 0 or 2 (every other one takes 1).
struct WidthRun {
  char32_t first;
  char32_t last;
  std::uint8_t columns;
};

// Sorted by `first`; the runs do not overlap.
extern const WidthRun kWidthRuns[];
extern const std::size_t kWidthRunCount;

}  // namespace vtq
