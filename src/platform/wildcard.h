// DOS-family wildcard matching of file specs against whole names, ASCII case ignored.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vtq {

// A compiled file spec. "*" matches any run of characters, dots included; "?" matches one
// character (a UTF-8 sequence is one; a byte that is not valid UTF-8 is one); each "?" of a run
// standing just before a "." or at the end may also match nothing; a trailing ".*" also matches
// names without a dot; a trailing "." matches only names without a dot.
class WildcardPattern {
 public:
  explicit WildcardPattern(std::string_view spec);

  // True when `name` matches the spec as a whole.
  bool matches(std::string_view name) const;

  // One step of a compiled spec.
  struct Token {
    enum Kind { kLiteral, kStar, kOne, kOptionalOne } kind;
    unsigned char byte;  // the folded byte of a literal
  };

 private:
  std::vector<Token> main_;
  std::vector<Token> withoutDot_;  // the alternative for a trailing ".*"
  bool hasWithoutDot_ = false;
  bool requireNoDot_ = false;
  bool isSuffix_ = false;  // main_ is "*" and literals only: a fast suffix test suffices
  std::string suffix_;
};

// Length in bytes of the character at text[at]: a whole valid UTF-8 sequence, else one byte.
// Matching ("?" is one character) and the listing's column padding count characters this way.
std::size_t characterLength(std::string_view text, std::size_t at);

// True when `name` matches `spec` (compiles the spec each time; prefer WildcardPattern).
bool matchesWildcard(std::string_view spec, std::string_view name);

}  // namespace vtq
