// Where a text's extended grapheme clusters begin (Unicode's rules for what a reader, and a
// terminal, takes as one character: a letter and its marks, a flag, an emoji sequence).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vtq {

// The break class of a character: Unicode's Grapheme_Cluster_Break property, with the
// Extended_Pictographic characters (emoji and the like) as a class of their own.
enum class GraphemeClass : std::uint8_t {
  kOther,
  kCarriageReturn,
  kLineFeed,
  kControl,
  kExtend,
  kZeroWidthJoiner,
  kRegionalIndicator,
  kPrepend,
  kSpacingMark,
  kHangulL,
  kHangulV,
  kHangulT,
  kHangulLV,
  kHangulLVT,
  kPictographic,
};

// The break class of `point` as the generated table gives it; kOther for a code point the data
// gives none.
GraphemeClass graphemeClassInTable(char32_t point);

// Below the combining marks (U+0300) only controls, the soft hyphen and two pictographs have a
// class of their own, so Latin text, most of what names hold, is classed without a search.
inline constexpr char32_t kFirstMark = 0x300;
inline GraphemeClass latinClassOf(char32_t point) {
  if (point >= 0x20 && (point < 0x7F || point > 0x9F)) {
    return point == 0xA9 || point == 0xAE ? GraphemeClass::kPictographic  // (c) and (R)
           : point == 0xAD                ? GraphemeClass::kControl       // the soft hyphen
                                          : GraphemeClass::kOther;
  }
  return point == '\r'   ? GraphemeClass::kCarriageReturn
         : point == '\n' ? GraphemeClass::kLineFeed
                         : GraphemeClass::kControl;
}

// The break class of `point`.
inline GraphemeClass graphemeClassOf(char32_t point) {
  return point < kFirstMark ? latinClassOf(point) : graphemeClassInTable(point);
}

// Tells, character by character, where the clusters of one text begin. The rules need only the
// classes seen so far: the one before, whether a pictograph and its extenders lead up to a
// joiner, and how many regional indicators stand in a row.
class GraphemeBreaker {
 public:
  // True when the next character, of class `next`, begins a cluster (the first one always does).
  bool startsCluster(GraphemeClass next);

 private:
  bool breaksBefore(GraphemeClass next) const;

  bool started_ = false;
  GraphemeClass previous_ = GraphemeClass::kOther;
  bool pictographRun_ = false;          // the text ends in a pictograph and extenders
  bool joinerAfterPictograph_ = false;  // ... followed by a zero-width joiner
  std::size_t indicatorsInRow_ = 0;     // regional indicators just before
};

// The length in bytes of the cluster that begins at text[at] (at < text.size()). A byte that is
// not part of a UTF-8 character counts as one character of class kOther, as a terminal shows a
// replacement character for it.
std::size_t graphemeClusterLength(std::string_view text, std::size_t at);

}  // namespace vtq
