#include "platform/win32/text.h"

#include <gtest/gtest.h>

#include <string>

namespace vtq::win32 {
namespace {

// The bytes of `text` in hex, so that a failed comparison shows what was produced.
std::string hex(std::string_view text) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : text) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
    out += ' ';
  }
  return out;
}

std::string hex(std::wstring_view text) {
  std::string out;
  for (wchar_t c : text) {
    char unit[8];
    snprintf(unit, sizeof unit, "%04x ", static_cast<unsigned>(c));
    out += unit;
  }
  return out;
}

TEST(Win32Text, ConvertsBothWaysWithoutLoss) {
  const struct {
    std::wstring wide;
    std::string utf8;
  } cases[] = {
      {L"", ""},
      {L"OLD.BAK", "OLD.BAK"},
      {L"caf\u00e9", "caf\xc3\xa9"},
      {L"\u20ac 5", "\xe2\x82\xac 5"},
      {L"\U0001F600.txt", "\xf0\x9f\x98\x80.txt"},
      // Windows names may hold lone surrogates: they must survive the round trip.
      {std::wstring(1, wchar_t(0xD800)), "\xed\xa0\x80"},
      {std::wstring(1, wchar_t(0xDC00)) + L"x", "\xed\xb0\x80x"},
      {std::wstring(1, wchar_t(0xD83D)) + L"a",
       "\xed\xa0\xbd"
       "a"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(hex(toUtf8(c.wide)), hex(c.utf8)) << "from " << hex(c.wide);
    EXPECT_EQ(hex(toUtf16(c.utf8)), hex(c.wide)) << "from " << hex(c.utf8);
  }
}

TEST(Win32Text, ReplacesBytesThatStartNoSequence) {
  const struct {
    std::string utf8;
    std::wstring wide;
  } cases[] = {
      {"\xff", L"\ufffd"},
      {"a\xc3", L"a\ufffd"},                              // cut short at the end
      {"\xc0\xaf", L"\ufffd\ufffd"},                      // overlong "/"
      {"\xe2\x82z", L"\ufffd\ufffdz"},                    // cut short by an ASCII byte
      {"\xf4\x90\x80\x80", L"\ufffd\ufffd\ufffd\ufffd"},  // beyond U+10FFFF
      {"\x80x", L"\ufffdx"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(hex(toUtf16(c.utf8)), hex(c.wide)) << "from " << hex(c.utf8);
  }
}

TEST(Win32Text, HoldsBackOnlyAnUnfinishedLastSequence) {
  const struct {
    std::string text;
    std::size_t complete;
  } cases[] = {
      {"", 0},         {"abc", 3},          {"ab\xc3", 2},        {"ab\xc3\xa9", 4},
      {"\xe2\x82", 0}, {"\xe2\x82\xac", 3}, {"x\xf0\x9f\x98", 1}, {"x\xf0\x9f\x98\x80", 5},
      {"a\x80", 2},  // a stray continuation byte waits for nothing
      {"\xff", 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(completeUtf8Prefix(c.text), c.complete) << hex(c.text);
  }
}

TEST(Win32Text, EndsLinesWithCrLf) {
  EXPECT_EQ(withCrLf("a\nb\n"), "a\r\nb\r\n");
  EXPECT_EQ(withCrLf("\n\n"), "\r\n\r\n");
  EXPECT_EQ(withCrLf("\b \b\a"), "\b \b\a");
  EXPECT_EQ(withCrLf(""), "");
}

TEST(Win32Text, ComparesIgnoringAsciiCaseOnly) {
  EXPECT_TRUE(equalIgnoringAsciiCase("Work", "WORK"));
  EXPECT_TRUE(equalIgnoringAsciiCase("_a1", "_A1"));
  EXPECT_FALSE(equalIgnoringAsciiCase("caf\xc3\xa9", "CAF\xc3\x89"));
  EXPECT_FALSE(equalIgnoringAsciiCase("a", "ab"));
  EXPECT_FALSE(equalIgnoringAsciiCase("[", "{"));  // 0x5B and 0x7B differ by the case bit
}

}  // namespace
}  // namespace vtq::win32
