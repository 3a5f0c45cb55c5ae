// ASCII case: the query is upper-cased in the letters a to z only, so that bytes of other
// characters are never changed (matching and typed names fold further: case_folding.h).
#pragma once

#include <cstddef>
#include <string_view>

namespace vtq {

inline constexpr bool isAsciiUpper(char c) {
  return c >= 'A' && c <= 'Z';
}

inline constexpr bool isAsciiLower(char c) {
  return c >= 'a' && c <= 'z';
}

inline constexpr bool isAsciiLetter(char c) {
  return isAsciiUpper(c) || isAsciiLower(c);
}

// `c` with a lower-case ASCII letter made upper case; every other byte as it is.
inline constexpr char upperAscii(char c) {
  return isAsciiLower(c) ? static_cast<char>(c - 'a' + 'A') : c;
}

// `c` with an upper-case ASCII letter made lower case; every other byte as it is.
inline constexpr char lowerAscii(char c) {
  return isAsciiUpper(c) ? static_cast<char>(c - 'A' + 'a') : c;
}

// True when `a` and `b` are equal once ASCII letters are folded.
inline constexpr bool equalIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (upperAscii(a[i]) != upperAscii(b[i])) {
      return false;
    }
  }
  return true;
}

}  // namespace vtq
