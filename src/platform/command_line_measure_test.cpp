#include "platform/command_line_measure.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace vtq {
namespace {

TEST(CommandLineMeasure, CountsBytesOrTheUtf16UnitsCmdCounts) {
  struct Case {
    std::string_view text;
    std::size_t bytes;
    std::size_t utf16;
  };
  const Case cases[] = {
      {"del a.txt", 9, 9},
      {"", 0, 0},
      {"\xC3\xA9t\xC3\xA9", 5, 3},              // two characters of two bytes
      {"\xE6\x96\x87\xE5\xAD\x97", 6, 2},       // two CJK characters of three bytes
      {"\xF0\x9F\x98\x80", 4, 2},               // an emoji: a surrogate pair
      {"a\xF0\x9F\x98\x80\xE6\x96\x87", 8, 4},  //
      {"\xED\xA0\x80", 3, 1},                   // an unpaired surrogate, as the host writes it
      {"\xFF"
       "a\x80",
       3, 3},  // bytes that begin no character: one each
  };
  CommandLineMeasure utf16 = CommandLineMeasure::bytes(100);
  utf16.utf16 = true;
  for (const Case& c : cases) {
    EXPECT_EQ(lineUnits(c.text, CommandLineMeasure::bytes(100)), c.bytes) << c.text;
    EXPECT_EQ(lineUnits(c.text, utf16), c.utf16) << c.text;
  }
}

TEST(CommandLineMeasure, CountsAtLeastTheWordsAShellMakes) {
  EXPECT_EQ(blankSeparatedWords(""), 0u);
  EXPECT_EQ(blankSeparatedWords("rm"), 1u);
  EXPECT_EQ(blankSeparatedWords("rm -f a b"), 4u);
  EXPECT_EQ(blankSeparatedWords("  rm \t a\nb  "), 3u);
  EXPECT_EQ(blankSeparatedWords("rm 'a b'"), 3u);  // one more than the shell's: never fewer
  EXPECT_EQ(blankSeparatedWords("ls a;rm b"), 3u);
}

TEST(CommandLineMeasure, EachWordAndVariableCostsItsBytesItsNulAndAPointer) {
  // "rm a bb" as a kernel counts it: "rm\0a\0bb\0" and three pointers.
  CommandLineMeasure kernel{1000, 1000, 8, 1, false};
  EXPECT_EQ(lineCost(7, 3, kernel), 8u + 3 * 8);
  EXPECT_EQ(lineCost(7, 3, CommandLineMeasure::bytes(1000)), 7u);

  const std::vector<std::string_view> environment = {"A=1", "HOME=/root"};
  // 4 + 8 and 11 + 8 for the variables, then the margin.
  EXPECT_EQ(kernelArgumentRoom(1000, environment, 8, 100), 1000u - 12 - 19 - 100);
  EXPECT_EQ(kernelArgumentRoom(1000, {}, 8, 100), 900u);
  EXPECT_EQ(kernelArgumentRoom(131, environment, 8, 100), 0u);  // nothing left: never less
  EXPECT_EQ(kernelArgumentRoom(20, environment, 8, 0), 0u);
}

}  // namespace
}  // namespace vtq
