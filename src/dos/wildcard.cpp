#include "dos/wildcard.h"

#include <algorithm>

#include "dos/case_folding.h"

namespace vtq {
namespace {

using Token = WildcardPattern::Token;

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The spec as it is matched: trailing blanks and dots dropped, one dot put back when the spec
// ended in a dot ("notes.txt." finds "notes.txt", "*. " is "*").
std::string effectiveSpec(std::string_view spec) {
  std::size_t end = spec.size();
  while (end > 0 && (isBlank(spec[end - 1]) || spec[end - 1] == '.')) {
    --end;
  }
  std::string text(spec.substr(0, end));
  if (!spec.empty() && spec.back() == '.') {
    text.push_back('.');
  }
  return text;
}

// Reads each character of `text` with the one after it.
std::vector<Token> tokenize(std::string_view text) {
  std::vector<Token> tokens;
  for (std::size_t at = 0; at < text.size();) {
    const FoldedCharacter character = foldedCharacterAt(text, at);
    const std::size_t after = at + character.length;
    const char next = after < text.size() ? text[after] : '\0';
    const bool atEnd = after == text.size();
    Token token{Token::kCharacter, character.key};
    if (character.key == '?') {
      token.kind = Token::kQuestion;
    } else if (character.key == '.' && (atEnd || next == '?' || next == '*')) {
      token.kind = Token::kDosDot;
    } else if (character.key == '*') {
      token.kind = (!atEnd && next == '.') ? Token::kDosStar : Token::kStar;
    }
    tokens.push_back(token);
    at = after;
  }
  return tokens;
}

bool isLiteralDot(const Token& token) {
  return token.kind == Token::kCharacter && token.key == '.';
}

// Rewrites the tokens into an equivalent shorter form. A "*" before a "." that matches a dot
// itself may take any run: that dot is the name's last dot or stands before it, so the run can
// never hold the last dot anyway. A star right after "*" adds nothing.
std::vector<Token> simplify(const std::vector<Token>& tokens) {
  std::vector<Token> simple;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    Token token = tokens[i];
    if (token.kind == Token::kDosStar && i + 1 < tokens.size() && isLiteralDot(tokens[i + 1])) {
      token.kind = Token::kStar;
    }
    const bool isStar = token.kind == Token::kStar || token.kind == Token::kDosStar;
    if (isStar && !simple.empty() && simple.back().kind == Token::kStar) {
      continue;
    }
    simple.push_back(token);
  }
  return simple;
}

bool matchesNothingAtTheEnd(const Token& token) {
  return token.kind != Token::kCharacter;  // every wildcard may match nothing at the name's end
}

bool isAsciiCharacter(const Token& token) {
  return token.kind == Token::kCharacter && token.key < 0x80;
}

// True when the tokens match every name: a leading "*" (or the "*" "." "*" of "*.*") takes the
// whole name, and everything after it matches nothing at the end.
bool matchesEverything(const std::vector<Token>& tokens) {
  std::size_t rest = 0;
  if (!tokens.empty() && tokens[0].kind == Token::kStar) {
    rest = 1;
  } else if (tokens.size() >= 3 && tokens[0].kind == Token::kDosStar &&
             tokens[1].kind == Token::kDosDot && tokens[2].kind == Token::kStar) {
    rest = 3;
  } else {
    return false;
  }
  return std::all_of(tokens.begin() + static_cast<std::ptrdiff_t>(rest), tokens.end(),
                     matchesNothingAtTheEnd);
}

enum class Verdict { kNo, kYes, kUnknown };

char foldAscii(unsigned char byte) {
  return static_cast<char>((byte >= 'A' && byte <= 'Z') ? byte + ('a' - 'A') : byte);
}

// Whether the name ends with the folded ASCII text `literal`, read from the end: while the
// name's bytes are ASCII each is one character, so a difference there settles it; a byte of 128
// or above leaves it open, since a few other characters fold to ASCII (KELVIN SIGN is "k").
Verdict endsWith(std::string_view literal, std::string_view name) {
  if (name.size() < literal.size()) {
    return Verdict::kNo;  // fewer bytes than the literal's characters
  }
  const std::size_t from = name.size() - literal.size();
  for (std::size_t i = literal.size(); i-- > 0;) {
    const auto byte = static_cast<unsigned char>(name[from + i]);
    if (byte >= 0x80) {
      return Verdict::kUnknown;
    }
    if (foldAscii(byte) != literal[i]) {
      return Verdict::kNo;
    }
  }
  return Verdict::kYes;
}

// The same for the name's beginning, read from the start.
Verdict startsWith(std::string_view literal, std::string_view name) {
  if (name.size() < literal.size()) {
    return Verdict::kNo;
  }
  for (std::size_t i = 0; i < literal.size(); ++i) {
    const auto byte = static_cast<unsigned char>(name[i]);
    if (byte >= 0x80) {
      return Verdict::kUnknown;
    }
    if (foldAscii(byte) != literal[i]) {
      return Verdict::kNo;
    }
  }
  return Verdict::kYes;
}

// Epsilon steps at the place `at` of the name: every token that may match nothing there lets
// the state after it be reached too. One pass suffices, since each step leads forward.
void closeOver(const std::vector<Token>& tokens, unsigned char* states, std::string_view name,
               std::size_t at) {
  const bool atEnd = at == name.size();
  const bool atDot = !atEnd && name[at] == '.';
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    if (!states[i]) {
      continue;
    }
    switch (tokens[i].kind) {
      case Token::kStar:
      case Token::kDosStar:
        states[i + 1] = 1;
        break;
      case Token::kQuestion:
        states[i + 1] |= static_cast<unsigned char>(atEnd || atDot);
        break;
      case Token::kDosDot:
        states[i + 1] |= static_cast<unsigned char>(atEnd);
        break;
      case Token::kCharacter:
        break;
    }
  }
}

void addOtherMask(std::vector<std::pair<char32_t, std::uint64_t>>& masks, char32_t key,
                  std::uint64_t bit) {
  for (auto& [other, mask] : masks) {
    if (other == key) {
      mask |= bit;
      return;
    }
  }
  masks.emplace_back(key, bit);
}

}  // namespace

WildcardPattern::WildcardPattern(std::string_view spec)
    : tokens_(simplify(tokenize(effectiveSpec(spec)))) {
  hasDosStar_ = std::any_of(tokens_.begin(), tokens_.end(),
                            [](const Token& token) { return token.kind == Token::kDosStar; });
  std::size_t tailStart = tokens_.size();
  while (tailStart > 0 && isAsciiCharacter(tokens_[tailStart - 1])) {
    --tailStart;
  }
  for (std::size_t i = tailStart; i < tokens_.size(); ++i) {
    tail_.push_back(static_cast<char>(tokens_[i].key));
  }
  for (std::size_t i = 0; i < tokens_.size() && isAsciiCharacter(tokens_[i]); ++i) {
    head_.push_back(static_cast<char>(tokens_[i].key));
  }
  if (tokens_.size() <= kWordSteps) {
    asciiMasks_.assign(0x80, 0);
    for (std::size_t i = 0; i < tokens_.size(); ++i) {
      const std::uint64_t bit = std::uint64_t{1} << i;
      const Token& token = tokens_[i];
      switch (token.kind) {
        case Token::kStar:
          starMask_ |= bit;
          break;
        case Token::kDosStar:
          dosStarMask_ |= bit;
          break;
        case Token::kQuestion:
          questionMask_ |= bit;
          break;
        case Token::kDosDot:
          dosDotMask_ |= bit;
          break;
        case Token::kCharacter:
          if (token.key < 0x80) {
            asciiMasks_[token.key] |= bit;
          } else {
            addOtherMask(otherMasks_, token.key, bit);
          }
          break;
      }
    }
  }
  if (matchesEverything(tokens_)) {
    shape_ = Shape::kEverything;
  } else if (tailStart == 1 && tokens_[0].kind == Token::kStar) {
    shape_ = Shape::kSuffix;
  }
}

bool WildcardPattern::matches(std::string_view name) const {
  if (shape_ == Shape::kEverything) {
    return true;
  }
  const Verdict tail = endsWith(tail_, name);
  if (tail == Verdict::kNo) {
    return false;
  }
  if (shape_ == Shape::kSuffix && tail == Verdict::kYes) {
    return true;
  }
  if (startsWith(head_, name) == Verdict::kNo) {
    return false;
  }
  return asciiMasks_.empty() ? matchesWithStates(name) : matchesWithWord(name);
}

std::uint64_t WildcardPattern::literalsMatching(char32_t key) const {
  if (key < 0x80) {
    return asciiMasks_[key];
  }
  for (const auto& [other, mask] : otherMasks_) {
    if (other == key) {
      return mask;
    }
  }
  return 0;
}

// The set of states as one word, every step of the name done on all states at once.
bool WildcardPattern::matchesWithWord(std::string_view name) const {
  const std::uint64_t alwaysEmpty = starMask_ | dosStarMask_;
  // Adds the states reached by steps that match nothing at `at`; each round goes one step on.
  const auto closeOver = [&](std::uint64_t states, std::size_t at) {
    const bool atEnd = at == name.size();
    const bool atDot = !atEnd && name[at] == '.';
    const std::uint64_t empty =
        alwaysEmpty | (atEnd || atDot ? questionMask_ : 0) | (atEnd ? dosDotMask_ : 0);
    for (std::uint64_t grown = states | ((states & empty) << 1); grown != states;
         grown = states | ((states & empty) << 1)) {
      states = grown;
    }
    return states;
  };
  const std::size_t lastDot = hasDosStar_ ? name.rfind('.') : std::string_view::npos;
  std::uint64_t states = closeOver(1, 0);
  for (std::size_t at = 0; at < name.size();) {
    const FoldedCharacter character = foldedCharacterAt(name, at);
    const bool isDot = character.key == '.';
    const std::uint64_t taking =
        literalsMatching(character.key) | (isDot ? dosDotMask_ : questionMask_);
    const std::uint64_t staying = starMask_ | (at == lastDot ? 0 : dosStarMask_);
    states = ((states & taking) << 1) | (states & staying);
    if (states == 0) {
      return false;
    }
    at += character.length;
    states = closeOver(states, at);
  }
  return (states >> tokens_.size()) & 1;
}

// A set of states, one per token boundary, carried along the name: O(characters x tokens) with
// no backtracking, whatever the spec. Only specs too long for one word come here.
bool WildcardPattern::matchesWithStates(std::string_view name) const {
  const std::size_t count = tokens_.size() + 1;
  constexpr std::size_t kInlineStates = 512;
  unsigned char inlineStates[2 * kInlineStates];
  std::vector<unsigned char> heapStates;  // only for specs of hundreds of wildcards
  unsigned char* current = inlineStates;
  if (count > kInlineStates) {
    heapStates.resize(2 * count);
    current = heapStates.data();
  }
  unsigned char* next = current + count;
  std::fill(current, current + count, 0);
  std::fill(next, next + count, 0);
  current[0] = 1;
  closeOver(tokens_, current, name, 0);
  const std::size_t lastDot = hasDosStar_ ? name.rfind('.') : std::string_view::npos;
  for (std::size_t at = 0; at < name.size();) {
    const FoldedCharacter character = foldedCharacterAt(name, at);
    const bool isDot = character.key == '.';
    bool any = false;
    for (std::size_t i = 0; i + 1 < count; ++i) {
      if (!current[i]) {
        continue;
      }
      const Token& token = tokens_[i];
      switch (token.kind) {
        case Token::kCharacter:
          if (token.key == character.key) {
            next[i + 1] = 1;
            any = true;
          }
          break;
        case Token::kQuestion:
          if (!isDot) {
            next[i + 1] = 1;
            any = true;
          }
          break;
        case Token::kDosDot:
          if (isDot) {
            next[i + 1] = 1;
            any = true;
          }
          break;
        case Token::kStar:
          next[i] = 1;
          any = true;
          break;
        case Token::kDosStar:
          if (at != lastDot) {
            next[i] = 1;
            any = true;
          }
          break;
      }
    }
    if (!any) {
      return false;
    }
    at += character.length;
    closeOver(tokens_, next, name, at);
    std::swap(current, next);
    std::fill(next, next + count, 0);
  }
  return current[count - 1] != 0;
}

bool matchesWildcard(std::string_view spec, std::string_view name) {
  return WildcardPattern(spec).matches(name);
}

}  // namespace vtq
