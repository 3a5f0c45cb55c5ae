#include "dos/display_width.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "dos/display_width_table.h"

namespace vtq {
namespace {

std::string hex(char32_t point) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(point));
  return text;
}

TEST(DisplayWidth, ColumnsOfCodePoints) {
  struct Case {
    char32_t point;
    int columns;
  };
  const Case cases[] = {
      {U'a', 1},     {0x00, 1},    {0x7F, 1},    {0xE9, 1},     // é, and controls (masked)
      {0xAD, 1},                                                // the soft hyphen is shown
      {0x0301, 0},   {0x20DD, 0},  {0x3099, 0},                 // marks; one is also wide
      {0x200B, 0},   {0x200D, 0},  {0xFEFF, 0},  {0xFE0F, 0},   // format, variation
      {0x1160, 0},   {0x11FF, 0},  {0xD7B0, 0},  {0x1100, 2},   // Hangul jamo
      {0xAC00, 2},   {0x65E5, 2},  {0x3000, 2},  {0xFF21, 2},   // syllable, CJK, full
      {0xFF61, 1},   {0x2764, 1},  {0x1F1E6, 1}, {0xE000, 1},   // half, text emoji, PUA
      {0x1F600, 2},  {0x1F3FB, 2}, {0x2705, 2},  {0x231A, 2},   // emoji presentation
      {0x9FFF, 2},   {0x2FFFD, 2}, {0x3FFFD, 2}, {0x2FFFE, 1},  // unassigned CJK ranges
      {0x10FFFF, 1}, {0xD800, 1},                               // the last, a surrogate
  };
  for (const Case& c : cases) {
    EXPECT_EQ(codePointColumns(c.point), c.columns) << hex(c.point);
  }
}

TEST(DisplayWidth, TheTableIsSortedAndHoldsOnlyZeroAndTwo) {
  ASSERT_GT(kWidthRunCount, 0u);
  for (std::size_t i = 0; i < kWidthRunCount; ++i) {
    const WidthRun& run = kWidthRuns[i];
    EXPECT_LE(run.first, run.last) << hex(run.first);
    EXPECT_TRUE(run.columns == 0 || run.columns == 2) << hex(run.first);
    if (i > 0) {
      EXPECT_LT(kWidthRuns[i - 1].last, run.first) << hex(run.first);
    }
  }
}

TEST(DisplayWidth, ColumnsOfTexts) {
  struct Case {
    const char* text;
    std::size_t columns;
  };
  const Case cases[] = {
      {"", 0},
      {"OLD.BAK", 7},
      {"\xE6\x97\xA5\xE6\x9C\xAC.txt", 8},  // 日本.txt
      {"\xF0\x9F\x98\x80.png", 6},          // an emoji
      {"cafe\xCC\x81", 4},                  // e and a combining acute accent
      {"\xED\x95\x9C\xEA\xB8\x80", 4},      // 한글
      {"\xEF\xBD\xB1\xEF\xBD\xB2", 2},      // halfwidth katakana
      {"\xFF\xFE.x", 4},                    // bytes that are not UTF-8: one each
      {"a\xE6\x97", 3},                     // a cut-off sequence
      {"\xED\xA0\x80", 1},                  // an encoded surrogate, as Windows names hold
      // Emoji clusters take two columns, whatever they are made of.
      {"\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7", 2},  // family
      {"\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB.txt", 6},  // woman technologist
      {"\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA", 2},                  // the flag DE
      {"\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA\xF0\x9F\x87\xAB", 3},  // a flag, a lone letter
      {"\xE2\x9D\xA4\xEF\xB8\x8F", 2},                          // heart and selector
      {"\xE2\x9D\xA4", 1},                                      // heart as text
      {"\xE2\x9D\xA4\xEF\xB8\x8E", 1},                          // ... chosen so
      {"\xE2\x98\x9D\xF0\x9F\x8F\xBD", 2},                      // a skin tone
      {"\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", 2},                  // on a wide emoji
      {"\xE2\x9D\xA4\xE2\x80\x8D\xF0\x9F\x94\xA5", 2},          // heart on fire
      {"1\xEF\xB8\x8F\xE2\x83\xA3.txt", 6},                     // a keycap
      {"1\xE2\x83\xA3", 1},                                     // ... drawn as text
      {"a\xEF\xB8\x8F", 1},                                     // no emoji to present
      {"a\xE2\x80\x8D\xF0\x9F\x98\x80", 3},                     // a joiner joins no letter
      {"\xE1\x84\x80\xE1\x85\xA1\xE1\x86\xA8", 2},              // Hangul jamo, one syllable
      {"\xE0\xA4\x95\xE0\xA4\xBE", 2},                          // a spacing vowel sign
      {"x\xFF\xCC\x81y", 3},                                    // a stray byte takes a mark
  };
  for (const Case& c : cases) {
    EXPECT_EQ(displayWidth(c.text), c.columns) << "text \"" << c.text << "\"";
  }
}

}  // namespace
}  // namespace vtq
