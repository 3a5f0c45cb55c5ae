#include "platform/wildcard.h"

#include <algorithm>

#include "platform/case_folding.h"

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

// Compares the folded ASCII text `literal` with the name's bytes from `from`. Where these are
// all ASCII they are as many characters; a byte of 128 or above leaves the answer open, since
// the characters there may be fewer, and a few of them fold to ASCII (KELVIN SIGN is "k").
Verdict compareAscii(std::string_view literal, std::string_view name, std::size_t from) {
  bool equal = true;
  for (std::size_t i = 0; i < literal.size(); ++i) {
    const auto byte = static_cast<unsigned char>(name[from + i]);
    if (byte >= 0x80) {
      return Verdict::kUnknown;
    }
    equal = equal && static_cast<char>(foldCodePoint(byte)) == literal[i];
  }
  return equal ? Verdict::kYes : Verdict::kNo;
}

Verdict endsWith(std::string_view literal, std::string_view name) {
  if (name.size() < literal.size()) {
    return Verdict::kNo;  // fewer bytes than the literal's characters
  }
  return compareAscii(literal, name, name.size() - literal.size());
}

Verdict startsWith(std::string_view literal, std::string_view name) {
  if (name.size() < literal.size()) {
    return Verdict::kNo;
  }
  return compareAscii(literal, name, 0);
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
  return matchesTokens(name);
}

// A set of states, one per token boundary, carried along the name: O(characters x tokens) with
// no backtracking, whatever the spec.
bool WildcardPattern::matchesTokens(std::string_view name) const {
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
