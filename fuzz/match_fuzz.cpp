// Fuzzes the wildcard matcher: a spec and a name (the input's two NUL-separated parts) must
// match exactly when a slow reference, written here from the matching rules alone, says so.
//
// The rules: the spec's trailing blanks and dots are dropped, and one dot is put back when it
// ended in a dot. Then each character is read with the one after it: "?" matches one character
// that is not a dot, and nothing at a dot or at the end of the name; a "." before "?", "*" or
// the end matches a dot, or nothing at the end of the name; a "*" before a "." matches any run
// that does not take the name's last dot; any other "*" matches any run; any other character
// matches itself, case ignored by Unicode's simple case folding. A character is a valid UTF-8
// sequence, or a single byte that is not part of one.
//
// The reference knows the folding of ASCII, Latin-1 and basic Greek letters only. Where every
// character of both texts lies in that set (or is an invalid byte) it must agree exactly;
// elsewhere the matcher's answer must lie between the reference with those folds alone and the
// reference that also lets any two letters outside the set be equal.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dos/wildcard.h"
#include "fuzz_support.h"

namespace vtq {
namespace {

using fuzz::escaped;
using fuzz::reportFinding;

// Inputs longer than this add nothing the shorter ones do not, and slow the reference down.
constexpr std::size_t kMaxInput = 600;

struct Character {
  std::string_view bytes;
  char32_t code = 0;   // the code point of a valid sequence, else the byte
  bool valid = false;  // a valid UTF-8 sequence (every ASCII byte is one)
};

bool isContinuation(unsigned char byte, unsigned char low = 0x80, unsigned char high = 0xBF) {
  return byte >= low && byte <= high;
}

// The length of the valid UTF-8 sequence at text[at], or 0 when there is none. Valid: complete,
// not overlong and at most U+10FFFF. An encoded surrogate counts as valid, as the Windows host
// writes a name's unpaired UTF-16 surrogate that way and Windows counts it as one character.
std::size_t validSequenceLength(std::string_view text, std::size_t at) {
  auto byte = [&](std::size_t i) {
    return at + i < text.size() ? static_cast<unsigned char>(text[at + i]) : 0;
  };
  const unsigned char lead = byte(0);
  if (lead < 0x80) {
    return 1;
  }
  if (lead >= 0xC2 && lead <= 0xDF) {
    return isContinuation(byte(1)) ? 2 : 0;
  }
  if (lead >= 0xE0 && lead <= 0xEF) {
    const unsigned char low = lead == 0xE0 ? 0xA0 : 0x80;
    return isContinuation(byte(1), low) && isContinuation(byte(2)) ? 3 : 0;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    const unsigned char low = lead == 0xF0 ? 0x90 : 0x80;
    const unsigned char high = lead == 0xF4 ? 0x8F : 0xBF;
    return isContinuation(byte(1), low, high) && isContinuation(byte(2)) && isContinuation(byte(3))
               ? 4
               : 0;
  }
  return 0;
}

char32_t decode(std::string_view sequence) {
  const auto lead = static_cast<unsigned char>(sequence[0]);
  if (sequence.size() == 1) {
    return lead;
  }
  char32_t code = lead & (0x7F >> sequence.size());
  for (std::size_t i = 1; i < sequence.size(); ++i) {
    code = (code << 6) | (static_cast<unsigned char>(sequence[i]) & 0x3F);
  }
  return code;
}

std::vector<Character> splitCharacters(std::string_view text) {
  std::vector<Character> characters;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t length = validSequenceLength(text, at);
    Character c;
    c.bytes = text.substr(at, length == 0 ? 1 : length);
    c.valid = length != 0;
    c.code = c.valid ? decode(c.bytes) : static_cast<unsigned char>(text[at]);
    characters.push_back(c);
    at += c.bytes.size();
  }
  return characters;
}

// The letters whose whole case-folding class the reference knows: ASCII, Latin-1's letters
// (not "ß" or "ÿ", whose classes reach outside the set) and the basic Greek alphabet.
bool foldIsKnown(const Character& c) {
  const char32_t u = c.code;
  return !c.valid || u < 0x80 || (u >= 0xC0 && u <= 0xDE && u != 0xD7) ||
         (u >= 0xE0 && u <= 0xFE && u != 0xF7) || (u >= 0x391 && u <= 0x3A9 && u != 0x3A2) ||
         (u >= 0x3B1 && u <= 0x3C9);
}

char32_t knownFold(char32_t u) {
  if ((u >= 'A' && u <= 'Z') || (u >= 0xC0 && u <= 0xDE && u != 0xD7) ||
      (u >= 0x391 && u <= 0x3A9 && u != 0x3A2)) {
    return u + 0x20;
  }
  return u == 0x3C2 ? 0x3C3 : u;  // final sigma
}

bool isAsciiLetter(const Character& c) {
  return (c.code >= 'A' && c.code <= 'Z') || (c.code >= 'a' && c.code <= 'z');
}

enum class Equality { kKnownFolds, kAnyUnknownLetters };

// Whether a literal of the spec equals a character of the name. A byte that is not valid UTF-8
// equals only itself; a dot or any other ASCII character that is not a letter folds to nothing
// else, whichever relation is asked for.
bool charactersEqual(const Character& a, const Character& b, Equality equality) {
  if (!a.valid || !b.valid) {
    return a.valid == b.valid && a.code == b.code;
  }
  if (knownFold(a.code) == knownFold(b.code)) {
    return true;
  }
  if (equality == Equality::kKnownFolds || (foldIsKnown(a) && foldIsKnown(b))) {
    return false;  // two characters whose classes are known and differ
  }
  if (!foldIsKnown(a) && !foldIsKnown(b)) {
    return true;
  }
  // One is a character outside the known set: it may fold to any letter, never to an ASCII
  // character that is not one.
  const Character& other = foldIsKnown(a) ? a : b;
  return other.code >= 0x80 || isAsciiLetter(other);
}

struct Token {
  enum Kind { kLiteral, kDosQuestion, kDosDot, kDosStar, kStar } kind;
  Character literal;
};

// A blank as the query's clauses know it.
bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The spec with its trailing blanks and dots dropped, and one dot put back if its very last
// character was a dot ("*. " is "*", "*.x. " is "*.x").
std::string normaliseSpec(std::string_view spec) {
  std::string body(spec);
  while (!body.empty() && (isBlank(body.back()) || body.back() == '.')) {
    body.pop_back();
  }
  if (!spec.empty() && spec.back() == '.') {
    body.push_back('.');
  }
  return body;
}

std::vector<Token> compileSpec(std::string_view spec) {
  const std::vector<Character> characters = splitCharacters(spec);
  std::vector<Token> tokens;
  for (std::size_t i = 0; i < characters.size(); ++i) {
    const std::string_view c = characters[i].bytes;
    const std::string_view next = i + 1 < characters.size() ? characters[i + 1].bytes : "";
    if (c == "?") {
      tokens.push_back({Token::kDosQuestion, {}});
    } else if (c == "." && (next == "?" || next == "*" || next.empty())) {
      tokens.push_back({Token::kDosDot, {}});
    } else if (c == "*") {
      tokens.push_back({next == "." ? Token::kDosStar : Token::kStar, {}});
    } else {
      tokens.push_back({Token::kLiteral, characters[i]});
    }
  }
  return tokens;
}

// Matching by memoised search over (spec token, name character).
class ReferenceMatch {
 public:
  ReferenceMatch(const std::vector<Token>& tokens, const std::vector<Character>& name,
                 Equality equality)
      : tokens_(tokens),
        name_(name),
        equality_(equality),
        memo_((tokens.size() + 1) * (name.size() + 1), kUnknown) {
    for (std::size_t i = 0; i < name.size(); ++i) {
      if (isDot(i)) {
        lastDot_ = i;
      }
    }
  }

  bool matches() { return from(0, 0); }

 private:
  enum : signed char { kUnknown = -1 };

  bool isDot(std::size_t at) const { return at < name_.size() && name_[at].bytes == "."; }

  bool from(std::size_t token, std::size_t at) {
    signed char& known = memo_[token * (name_.size() + 1) + at];
    if (known == kUnknown) {
      known = compute(token, at) ? 1 : 0;
    }
    return known == 1;
  }

  bool compute(std::size_t token, std::size_t at) {
    const std::size_t end = name_.size();
    if (token == tokens_.size()) {
      return at == end;
    }
    const Token& t = tokens_[token];
    switch (t.kind) {
      case Token::kLiteral:
        return at < end && charactersEqual(t.literal, name_[at], equality_) &&
               from(token + 1, at + 1);
      case Token::kDosQuestion:
        return (at == end || isDot(at)) ? from(token + 1, at) : from(token + 1, at + 1);
      case Token::kDosDot:
        return isDot(at) ? from(token + 1, at + 1) : (at == end && from(token + 1, at));
      case Token::kDosStar:
        for (std::size_t stop = at;; ++stop) {
          if (from(token + 1, stop)) {
            return true;
          }
          if (stop == end || stop == lastDot_) {
            return false;  // the run may not take the name's last dot
          }
        }
      case Token::kStar:
        for (std::size_t stop = at; stop <= end; ++stop) {
          if (from(token + 1, stop)) {
            return true;
          }
        }
        return false;
    }
    return false;
  }

  const std::vector<Token>& tokens_;
  const std::vector<Character>& name_;
  Equality equality_;
  std::size_t lastDot_ = static_cast<std::size_t>(-1);
  std::vector<signed char> memo_;
};

bool allFoldsKnown(const std::vector<Character>& characters) {
  for (const Character& c : characters) {
    if (!foldIsKnown(c)) {
      return false;
    }
  }
  return true;
}

std::string upperAscii(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return upper;
}

void checkMatch(std::string_view spec, std::string_view name) {
  const std::string normalised = normaliseSpec(spec);
  const std::vector<Token> tokens = compileSpec(normalised);
  const std::vector<Character> nameCharacters = splitCharacters(name);
  const bool low = ReferenceMatch(tokens, nameCharacters, Equality::kKnownFolds).matches();
  const bool exact = allFoldsKnown(splitCharacters(normalised)) && allFoldsKnown(nameCharacters);
  const bool high =
      exact ? low : ReferenceMatch(tokens, nameCharacters, Equality::kAnyUnknownLetters).matches();

  const bool compiled = WildcardPattern(spec).matches(name);
  // The query hands the matcher upper-cased specs; ASCII case must not change the answer.
  const bool upperSpec = WildcardPattern(upperAscii(spec)).matches(name);
  const bool oneShot = matchesWildcard(spec, name);
  if (compiled < low || compiled > high || upperSpec != compiled || oneShot != compiled) {
    reportFinding("the matcher disagrees with the reference",
                  {{"spec", escaped(spec)},
                   {"name", escaped(name)},
                   {"matcher", compiled ? "match" : "no match"},
                   {"upper-cased spec", upperSpec ? "match" : "no match"},
                   {"matchesWildcard", oneShot ? "match" : "no match"},
                   {"reference", exact  ? (low ? "match" : "no match")
                                 : low  ? "match"
                                 : high ? "match or not (unknown folds)"
                                        : "no match"}});
  }
}

}  // namespace
}  // namespace vtq

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > vtq::kMaxInput) {
    return 0;
  }
  const std::vector<std::string> parts = vtq::fuzz::splitAtNul(data, size);
  if (parts.size() == 2) {
    vtq::checkMatch(parts[0], parts[1]);
  }
  return 0;
}
