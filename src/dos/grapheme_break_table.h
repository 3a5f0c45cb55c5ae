// The grapheme cluster break class of Unicode's characters, generated into
// grapheme_break_table.cpp.
#pragma once

#include <cstddef>

#include "dos/grapheme_break.h"

namespace vtq {

// The code points first to last are of class `value` (every other one is kOther).
struct GraphemeRun {
  char32_t first;
  char32_t last;
  GraphemeClass value;
};

// Sorted by `first`; the runs do not overlap.
extern const GraphemeRun kGraphemeRuns[];
extern const std::size_t kGraphemeRunCount;

}  // namespace vtq
