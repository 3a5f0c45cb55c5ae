#include "dos/ascii.h"

#include <gtest/gtest.h>

namespace vtq {
namespace {

TEST(Ascii, FoldsTheLettersAToZAndNothingElse) {
  for (int c = 0; c < 256; ++c) {
    const char byte = static_cast<char>(c);
    const bool lower = c >= 'a' && c <= 'z';
    const bool upper = c >= 'A' && c <= 'Z';
    EXPECT_EQ(upperAscii(byte), lower ? static_cast<char>(c - 32) : byte) << c;
    EXPECT_EQ(lowerAscii(byte), upper ? static_cast<char>(c + 32) : byte) << c;
    EXPECT_EQ(isAsciiLetter(byte), lower || upper) << c;
  }
}

TEST(Ascii, ComparesIgnoringTheCaseOfLettersOnly) {
  const struct {
    const char* a;
    const char* b;
    bool equal;
  } cases[] = {
      {"Work", "WORK", true}, {"_a1", "_A1", true},
      {"", "", true},         {"a", "ab", false},
      {"[", "{", false},  // 0x5B and 0x7B differ by the case bit
      {"@", "`", false},      {"caf\xc3\xa9", "CAF\xc3\x89", false},  // only ASCII folds
  };
  for (const auto& c : cases) {
    EXPECT_EQ(equalIgnoringAsciiCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
  }
}

}  // namespace
}  // namespace vtq
