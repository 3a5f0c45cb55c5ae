// Wildcard matching of file specs against whole names, as Windows matches a directory search
// on long names, case ignored for every character (see case_folding.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dos/utf8.h"

namespace vtq {

// A compiled file spec. The spec's trailing blanks and dots are dropped, and one dot is put back
// when it ended in a dot. Then each character is read with the one after it:
// - "?" matches one character that is not a dot; at a dot or at the end of the name it matches
//   nothing (and so does every "?" after it in its run);
// - "." before "?", before "*" or at the end of the spec matches a dot, or nothing at the end of
//   the name ("README.*" finds "README", "x.?" finds "x");
// - "*" before "." matches any run of characters that does not take the name's last dot
//   ("*." finds only names without a dot);
// - any other "*" matches any run of characters, and any other character matches itself.
// A UTF-8 sequence is one character and so is each byte that is not valid UTF-8. Matching costs
// at most (characters of the name) x (length of the spec) steps and allocates nothing for specs
// of up to a few hundred characters; "*" and "*.*" match at once and "*.txt" compares a suffix.
class WildcardPattern {
 public:
  explicit WildcardPattern(std::string_view spec);

  // True when `name` matches the spec as a whole.
  bool matches(std::string_view name) const;

  // One step of a compiled spec.
  struct Token {
    enum Kind : std::uint8_t { kCharacter, kQuestion, kDosDot, kStar, kDosStar } kind;
    char32_t key;  // a character's folded key (see foldedCharacterAt)
  };

 private:
  bool matchesWithWord(std::string_view name) const;
  bool matchesWithStates(std::string_view name) const;
  std::uint64_t literalsMatching(char32_t key) const;

  enum class Shape : std::uint8_t { kEverything, kSuffix, kGeneral };
  Shape shape_ = Shape::kGeneral;
  std::vector<Token> tokens_;
  bool hasDosStar_ = false;
  // A spec of at most kWordSteps steps keeps its set of states in one word: bit i is set when
  // the first i steps have matched. Each mask holds the bits of the steps of one kind.
  static constexpr std::size_t kWordSteps = 63;
  std::uint64_t starMask_ = 0;
  std::uint64_t dosStarMask_ = 0;
  std::uint64_t questionMask_ = 0;
  std::uint64_t dosDotMask_ = 0;
  std::vector<std::uint64_t> asciiMasks_;  // per ASCII key, the steps of that character
  std::vector<std::pair<char32_t, std::uint64_t>> otherMasks_;  // the same for other keys
  // The folded ASCII characters the spec begins with, before its first wildcard, and those it
  // ends with, after its last: every matching name begins and ends with them, which rejects most
  // names before the general matcher runs.
  std::string head_;
  std::string tail_;
};

// True when `name` matches `spec` (compiles the spec each time; prefer WildcardPattern).
bool matchesWildcard(std::string_view spec, std::string_view name);

}  // namespace vtq
