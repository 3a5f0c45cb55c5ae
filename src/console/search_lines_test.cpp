#include "console/search_lines.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace vtq {
namespace {

TEST(SearchStartText, SaysWhyTheListingIsSuppressed) {
  EXPECT_EQ(searchStartText(Action::kList), "Gathering files ...\n");
  EXPECT_EQ(searchStartText(Action::kCountBytes),
            "Gathering files ...\nSuppressing file listing - finding byte count only\n");
  EXPECT_EQ(searchStartText(Action::kRunCommand),
            "Gathering files ...\nSuppressing file listing - Performing DOS Command\n");
}

TEST(SearchLines, RefusalsAndCommandsAreFramedExactly) {
  EXPECT_EQ(cannotSwitchMessage("C:\\NO\\SUCH"), "\a\n!! Cannot Switch to: [C:\\NO\\SUCH]!!\n");
  EXPECT_EQ(commandShownLine("echo a.txt"), "\n[echo a.txt]\n");
  EXPECT_EQ(cannotRunMessage("echo a.txt"), "!! Cannot run: [echo a.txt]!!\n");
}

TEST(ListingLine, PadsTheNameByCharactersAndNeverCutsIt) {
  struct Case {
    const char* name;
    std::size_t characters;
    const char* line;
  };
  const Case cases[] = {
      {"OLD.BAK", 7, "OLD.BAK       | C:\\WORK\n"},
      {"", 0, "              | C:\\WORK\n"},
      {"THIRTEEN.TXT1", 13, "THIRTEEN.TXT1 | C:\\WORK\n"},
      {"LONGER_THAN_13.TXT", 18, "LONGER_THAN_13.TXT | C:\\WORK\n"},
      {"\xC3\xA9t\xC3\xA9.txt", 7, "\xC3\xA9t\xC3\xA9.txt       | C:\\WORK\n"},  // été
      {"\xE6\x97\xA5\xE6\x9C\xAC.md", 5, "\xE6\x97\xA5\xE6\x9C\xAC.md         | C:\\WORK\n"},
      {"\xF0\x9F\x98\x80.png", 5, "\xF0\x9F\x98\x80.png         | C:\\WORK\n"},
      {"\xFF\xFE.x", 4, "\xFF\xFE.x          | C:\\WORK\n"},  // bytes that are not UTF-8
      {"a\xC3", 2, "a\xC3            | C:\\WORK\n"},          // a cut-off sequence
      {"\xC3(", 2, "\xC3(            | C:\\WORK\n"},          // a lead byte without its tail
  };
  for (const Case& c : cases) {
    EXPECT_EQ(characterCount(c.name), c.characters) << "name \"" << c.name << "\"";
    EXPECT_EQ(listingLine(c.name, "C:\\WORK"), c.line) << "name \"" << c.name << "\"";
  }
}

TEST(ListingLine, PadsTheNameByColumnsForATerminal) {
  struct Case {
    const char* name;
    const char* line;
  };
  const Case cases[] = {
      {"OLD.BAK", "OLD.BAK       | C:\\WORK\n"},
      {"\xE6\x97\xA5\xE6\x9C\xAC.txt",
       "\xE6\x97\xA5\xE6\x9C\xAC.txt      | C:\\WORK\n"},                    // 8 columns
      {"\xF0\x9F\x98\x80.png", "\xF0\x9F\x98\x80.png        | C:\\WORK\n"},  // 6 columns
      {"cafe\xCC\x81.txt", "cafe\xCC\x81.txt      | C:\\WORK\n"},  // a combining accent: 8
      // Six ideographs and a letter fill the 13 columns; seven go past them, never cut.
      {"\xE4\xB8\x80\xE4\xB8\x80\xE4\xB8\x80\xE4\xB8\x80\xE4\xB8\x80\xE4\xB8\x80x",
       "\xE4\xB8\x80\xE4\xB8\x80\xE4\xB8\x80\xE4\xB8\x80\xE4\xB8\x80\xE4\xB8\x80x | C:\\WORK\n"},
      {"\xE4\xB8\x80\xE4\xB8\x80\xE4\xB8\x80\xE4\xB8\x80\xE4\xB8\x80\xE4\xB8\x80\xE4\xB8\x80",
       "\xE4\xB8\x80\xE4\xB8\x80\xE4\xB8\x80\xE4\xB8\x80\xE4\xB8\x80\xE4\xB8\x80\xE4\xB8\x80 | "
       "C:\\WORK\n"},
      {"\xFF\xFE.x", "\xFF\xFE.x          | C:\\WORK\n"},  // bytes that are not UTF-8: one each
  };
  for (const Case& c : cases) {
    EXPECT_EQ(listingLine(c.name, "C:\\WORK", NameMeasure::kColumns), c.line)
        << "name \"" << c.name << "\"";
  }
}

TEST(ProgressText, GroupsEveryCount) {
  struct Case {
    std::uint64_t matches, bytes, directories;
    const char* text;
  };
  const Case cases[] = {
      {12345, 678901234, 4567, "12,345 match(es), 678,901,234 bytes, 4,567 directories"},
      {0, 0, 1, "0 match(es), 0 bytes, 1 directories"},
      {999, 1000, 1000000, "999 match(es), 1,000 bytes, 1,000,000 directories"},
      {18446744073709551615ull, 18446744073709551615ull, 18446744073709551615ull,
       "18,446,744,073,709,551,615 match(es), 18,446,744,073,709,551,615 bytes, "
       "18,446,744,073,709,551,615 directories"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(progressText(c.matches, c.bytes, c.directories), c.text) << c.text;
  }
}

}  // namespace
}  // namespace vtq
