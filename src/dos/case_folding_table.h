// The packed simple case folding of Unicode, generated into case_folding_table.cpp.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vtq {

// The code points first, first + stride, ... up to last fold to themselves plus `offset`.
struct FoldRun {
  char32_t first;
  char32_t last;
  std::uint8_t stride;  // 1 or 2
  std::int32_t offset;
};

// Sorted by `first`; no run's span holds a code point of another run.
extern const FoldRun kFoldRuns[];
extern const std::size_t kFoldRunCount;

}  // namespace vtq
