/*
 * Matches file names against DOS-style wildcard specs, ignoring ASCII case. The constructor first
 * handles a trailing ".*" or ".", then compiles the rest into tokens. Specs made of a star and
 * literals are matched by comparing the name's end; others run through matchTokens, which tracks
 * every position the tokens so far can reach. Both sides pass through fold, and characterLength
 * lets "?" consume a whole UTF-8 character.
 */
#include "platform/wildcard.h"

#include <cstddef>

#include "platform/ascii.h"

namespace vtq {
namespace {

using Token = WildcardPattern::Token;

unsigned char fold(unsigned char c) {
  return static_cast<unsigned char>(upperAscii(static_cast<char>(c)));
}

// Compiles `spec`; a "?" is optional when its run of "?" ends at a "." or at the end of the
// compiled text (which is the end of the spec or the place of a dot that was cut off).
std::vector<Token> compile(std::string_view spec) {
  std::vector<Token> tokens;
  for (std::size_t i = 0; i < spec.size(); ++i) {
    const char c = spec[i];
    if (c == '*') {
      // Adjacent stars collapse into one, so "**.txt" still qualifies for the suffix comparison.
      if (tokens.empty() || tokens.back().kind != Token::kStar) {
        tokens.push_back({Token::kStar, 0});
      }
    } else if (c == '?') {
      std::size_t runEnd = i;
      while (runEnd < spec.size() && spec[runEnd] == '?') {
        ++runEnd;
      }
      const bool optional = runEnd == spec.size() || spec[runEnd] == '.';
      for (; i < runEnd; ++i) {
        tokens.push_back({optional ? Token::kOptionalOne : Token::kOne, 0});
      }
      // The inner loop stopped just past the run; stepping back offsets the outer loop's
      // increment.
      --i;
    } else {
      tokens.push_back({Token::kLiteral, fold(static_cast<unsigned char>(c))});
    }
  }
  return tokens;
}

// Set-of-positions matching: O(tokens x name length), with no backtracking blow-up whatever
// the spec. Positions are byte offsets at character boundaries.
bool matchTokens(const std::vector<Token>& tokens, std::string_view name) {
  const std::size_t n = name.size();
  constexpr std::size_t kInline = 512;  // host names are at most 255 bytes
  char inlineSets[2 * (kInline + 1)];
  std::vector<char> heapSets;
  char* current = inlineSets;
  if (n > kInline) {
    heapSets.resize(2 * (n + 1));
    current = heapSets.data();
  }
  // Two sets of n + 1 flags share one buffer, since position n, the end of the name, needs a flag
  // too. Swapping the pointers reuses the sets, so next must be cleared for every token.
  char* next = current + (n + 1);
  for (std::size_t i = 0; i <= n; ++i) {
    current[i] = false;
  }
  current[0] = true;
  for (const Token& token : tokens) {
    for (std::size_t i = 0; i <= n; ++i) {
      next[i] = false;
    }
    bool any = false;
    for (std::size_t at = 0; at <= n; ++at) {
      if (!current[at]) {
        continue;
      }
      switch (token.kind) {
        case Token::kLiteral:
          if (at < n && fold(static_cast<unsigned char>(name[at])) == token.byte) {
            next[at + 1] = any = true;
          }
          break;
        case Token::kOne:
        case Token::kOptionalOne:
          if (token.kind == Token::kOptionalOne) {
            // Staying in place lets the mark match nothing: "a?" accepts "a" because position 1
            // survives to the end.
            next[at] = any = true;
          }
          if (at < n) {
            next[at + characterLength(name, at)] = any = true;
          }
          break;
        case Token::kStar: {
          // Every later character boundary is reachable.
          std::size_t p = at;
          while (true) {
            next[p] = any = true;
            if (p == n) {
              break;
            }
            p += characterLength(name, p);
          }
          at = n;  // all later positions are already set
          break;
        }
      }
    }
    if (!any) {
      return false;
    }
    std::swap(current, next);
  }
  return current[n];
}

}  // namespace

WildcardPattern::WildcardPattern(std::string_view spec) {
  std::string_view body = spec;
  // With "*.*", the main pattern needs a dot, while the second one, "*", admits dotless names such
  // as README.
  if (body.size() >= 2 && body.substr(body.size() - 2) == ".*") {
    hasWithoutDot_ = true;
    withoutDot_ = compile(body.substr(0, body.size() - 2));
  } else if (body.size() >= 2 && body.back() == '.') {
    requireNoDot_ = true;
    body.remove_suffix(1);
  }
  main_ = compile(body);
  isSuffix_ = !main_.empty() && main_.front().kind == Token::kStar;
  for (std::size_t i = 1; isSuffix_ && i < main_.size(); ++i) {
    if (main_[i].kind != Token::kLiteral) {
      isSuffix_ = false;
    } else {
      // May hold a partial suffix when a later token clears isSuffix_, so it is meaningful only
      // while that flag is set.
      suffix_.push_back(static_cast<char>(main_[i].byte));
    }
  }
}

bool WildcardPattern::matches(std::string_view name) const {
  if (requireNoDot_ && name.find('.') != std::string_view::npos) {
    return false;
  }
  bool matched;
  if (isSuffix_) {
    matched = name.size() >= suffix_.size();
    // For "*.txt" and "A.TXT" this is 5 - 4 = 1. A name shorter than the suffix subtracts 0, which
    // avoids unsigned wraparound, and the loop is skipped.
    const std::size_t start = name.size() - (matched ? suffix_.size() : 0);
    for (std::size_t i = 0; matched && i < suffix_.size(); ++i) {
      matched = fold(static_cast<unsigned char>(name[start + i])) ==
                static_cast<unsigned char>(suffix_[i]);
    }
  } else {
    matched = matchTokens(main_, name);
  }
  if (!matched && hasWithoutDot_ && name.find('.') == std::string_view::npos) {
    matched = matchTokens(withoutDot_, name);
  }
  return matched;
}

// Requires at < text.size(). A malformed or truncated sequence counts as one byte, so callers
// always advance and never step past the end.
std::size_t characterLength(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length = 1;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
  }
  if (length == 1 || at + length > text.size()) {
    return 1;
  }
  for (std::size_t i = 1; i < length; ++i) {
    if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) {
      return 1;
    }
  }
  return length;
}

// Compiles the spec on each call; keep a WildcardPattern to test many names against one spec.
bool matchesWildcard(std::string_view spec, std::string_view name) {
  return WildcardPattern(spec).matches(name);
}

}  // namespace vtq
