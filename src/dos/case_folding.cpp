#include "dos/case_folding.h"

#include <algorithm>

#include "dos/case_folding_table.h"
#include "dos/utf8.h"

namespace vtq {

char32_t foldCodePoint(char32_t point) {
  if (point < 0x80) {
    return (point >= 'A' && point <= 'Z') ? point + ('a' - 'A') : point;
  }
  const FoldRun* end = kFoldRuns + kFoldRunCount;
  // The last run that starts at or before `point` is the only one that can hold it.
  const FoldRun* after = std::upper_bound(
      kFoldRuns, end, point, [](char32_t value, const FoldRun& run) { return value < run.first; });
  if (after == kFoldRuns) {
    return point;
  }
  const FoldRun& run = after[-1];
  if (point > run.last || (point - run.first) % run.stride != 0) {
    return point;
  }
  return static_cast<char32_t>(static_cast<std::int64_t>(point) + run.offset);
}

FoldedCharacter foldedNonAsciiCharacterAt(std::string_view text, std::size_t at) {
  const Character character = characterAt(text, at);
  if (!character.valid) {
    return {kFirstByteKey + static_cast<unsigned char>(text[at]), 1};
  }
  return {foldCodePoint(character.codePoint), character.length};
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() && j < b.size()) {
    const FoldedCharacter x = foldedCharacterAt(a, i);
    const FoldedCharacter y = foldedCharacterAt(b, j);
    if (x.key != y.key) {
      return false;
    }
    i += x.length;
    j += y.length;
  }
  return i == a.size() && j == b.size();
}

std::string foldCase(std::string_view text) {
  std::string folded;
  folded.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const FoldedCharacter character = foldedCharacterAt(text, at);
    if (character.key >= kFirstByteKey) {
      folded.push_back(text[at]);
    } else {
      appendUtf8(folded, character.key);
    }
    at += character.length;
  }
  return folded;
}

}  // namespace vtq
