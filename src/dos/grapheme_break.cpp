#include "dos/grapheme_break.h"

#include <algorithm>

#include "dos/grapheme_break_table.h"
#include "dos/utf8.h"

namespace vtq {
namespace {

bool isLineOrControl(GraphemeClass value) {
  return value == GraphemeClass::kCarriageReturn || value == GraphemeClass::kLineFeed ||
         value == GraphemeClass::kControl;
}

// The Hangul syllable rules: a leading consonant takes any syllable part after it, a vowel or
// an open syllable a vowel or trailing consonant, a closed syllable or trailing consonant only
// another trailing consonant.
bool joinsHangul(GraphemeClass previous, GraphemeClass next) {
  using G = GraphemeClass;
  switch (previous) {
    case G::kHangulL:
      return next == G::kHangulL || next == G::kHangulV || next == G::kHangulLV ||
             next == G::kHangulLVT;
    case G::kHangulLV:
    case G::kHangulV:
      return next == G::kHangulV || next == G::kHangulT;
    case G::kHangulLVT:
    case G::kHangulT:
      return next == G::kHangulT;
    default:
      return false;
  }
}

}  // namespace

GraphemeClass graphemeClassInTable(char32_t point) {
  const GraphemeRun* end = kGraphemeRuns + kGraphemeRunCount;
  // The first run that ends at or after `point`: it holds `point` when it starts at or before it.
  const GraphemeRun* run = std::lower_bound(
      kGraphemeRuns, end, point, [](const GraphemeRun& r, char32_t p) { return r.last < p; });
  return run != end && run->first <= point ? run->value : GraphemeClass::kOther;
}

bool GraphemeBreaker::breaksBefore(GraphemeClass next) const {
  using G = GraphemeClass;
  if (previous_ == G::kCarriageReturn && next == G::kLineFeed) {
    return false;
  }
  if (isLineOrControl(previous_) || isLineOrControl(next)) {
    return true;
  }
  if (joinsHangul(previous_, next)) {
    return false;
  }
  if (next == G::kExtend || next == G::kZeroWidthJoiner || next == G::kSpacingMark ||
      previous_ == G::kPrepend) {
    return false;
  }
  if (next == G::kPictographic && joinerAfterPictograph_) {
    return false;  // an emoji sequence: pictographs joined by zero-width joiners
  }
  if (next == G::kRegionalIndicator && indicatorsInRow_ % 2 == 1) {
    return false;  // the second indicator of a flag
  }
  return true;
}

bool GraphemeBreaker::startsCluster(GraphemeClass next) {
  using G = GraphemeClass;
  const bool starts = !started_ || breaksBefore(next);
  started_ = true;
  joinerAfterPictograph_ = next == G::kZeroWidthJoiner && pictographRun_;
  pictographRun_ = next == G::kPictographic || (pictographRun_ && next == G::kExtend);
  indicatorsInRow_ = next == G::kRegionalIndicator ? indicatorsInRow_ + 1 : 0;
  previous_ = next;
  return starts;
}

std::size_t graphemeClusterLength(std::string_view text, std::size_t at) {
  GraphemeBreaker breaker;
  std::size_t end = at;
  while (end < text.size()) {
    const Character character = characterAt(text, end);
    const GraphemeClass value =
        character.valid ? graphemeClassOf(character.codePoint) : GraphemeClass::kOther;
    if (breaker.startsCluster(value) && end > at) {
      break;
    }
    end += character.length;
  }
  return end - at;
}

}  // namespace vtq
