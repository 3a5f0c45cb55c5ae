#include "console/plan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "console/screen_model_test.h"
#include "platform/fake/fake_platform.h"

namespace vtq {
namespace {

// Builds the lists in the order given (insertion is at the front, so the last goes in first).
void setRoots(Query& query, const std::vector<SearchRoot>& roots) {
  for (auto it = roots.rbegin(); it != roots.rend(); ++it) {
    ASSERT_TRUE(query.rootList.insertFront(new SearchRoot(*it), -1));
  }
}

void setSpecs(Query& query, const std::vector<std::string>& specs) {
  for (auto it = specs.rbegin(); it != specs.rend(); ++it) {
    ASSERT_TRUE(query.specList.insertFront(new std::string(*it), -1));
  }
}

std::string showPlan(const Query& query) {
  FakePlatform platform;
  showRoots(query, platform);
  showSpecs(query, platform);
  showCommand(query, platform);
  EXPECT_EQ(platform.prompts, "");
  return platform.output;
}

TEST(FormatGrouped, SeparatesEveryGroupOfThreeDigits) {
  struct Case {
    std::uint64_t value;
    const char* text;
  };
  const Case cases[] = {
      {0, "0"},
      {7, "7"},
      {999, "999"},
      {1000, "1,000"},
      {1001, "1,001"},
      {10000, "10,000"},
      {100000, "100,000"},
      {1000000, "1,000,000"},
      {1000001, "1,000,001"},
      {5000123, "5,000,123"},
      {12345678, "12,345,678"},
      {999999999, "999,999,999"},
      {1000000000, "1,000,000,000"},
      {1234567890, "1,234,567,890"},
      {4294967295, "4,294,967,295"},
      {4294967296, "4,294,967,296"},
      {1000000000000, "1,000,000,000,000"},
      {std::numeric_limits<std::uint64_t>::max(), "18,446,744,073,709,551,615"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(formatGrouped(c.value), c.text) << "value " << c.value;
    EXPECT_EQ(formatGrouped(c.value), c.text) << "second call, value " << c.value;
  }
}

TEST(PlanEcho, RootsSpecsAndCommandExactly) {
  Query query;
  setRoots(query, {{'C', "\\"}, {'D', "\\WORK"}});
  setSpecs(query, {"*.BAK", "*.TMP"});
  query.commandText = "DEL #1";
  EXPECT_EQ(showPlan(query),
            "\n\nWill search : C:\\, D:\\WORK, \b\b "
            "\nLooking for : *.BAK, *.TMP, \b\b "
            "\nPerforming  : [DEL #1]");
}

// What the person sees after the banner: the commas after the last items are gone.
TEST(PlanEcho, OnScreenTheLastSeparatorsAreBlanked) {
  Query query;
  setRoots(query, {{'C', "\\"}, {'D', "\\WORK"}});
  setSpecs(query, {"*.BAK", "*.TMP"});
  query.commandText = "DEL #1";
  const std::vector<std::string> rows = testing::screenRows(showPlan(query));
  const std::vector<std::string> expected = {"", "", "Will search : C:\\, D:\\WORK",
                                             "Looking for : *.BAK, *.TMP",
                                             "Performing  : [DEL #1]"};
  EXPECT_EQ(rows, expected);
}

TEST(PlanEcho, NoRootsShowsCurrentDriveAndNoCommandShowsNoPerformingLine) {
  Query query;
  setSpecs(query, {"*.EXE"});
  EXPECT_EQ(showPlan(query), "\n\nWill search : Current Drive\nLooking for : *.EXE, \b\b ");
}

TEST(PlanEcho, OneRootOneSpec) {
  Query query;
  setRoots(query, {{'C', "\\"}});
  setSpecs(query, {"*.EXE"});
  const std::vector<std::string> expected = {"", "", "Will search : C:\\", "Looking for : *.EXE"};
  EXPECT_EQ(testing::screenRows(showPlan(query)), expected);
}

TEST(PlanEcho, RootsAreUpperCasedAndTheCommandKeepsItsTypedCase) {
  Query query;
  setRoots(query, {{'d', "\\work\\Sub"}});
  setSpecs(query, {"WIN??.EMT", "S*.GIF"});
  query.commandText = "cp #1 /tmp/x";
  EXPECT_EQ(showPlan(query),
            "\n\nWill search : D:\\WORK\\SUB, \b\b "
            "\nLooking for : WIN??.EMT, S*.GIF, \b\b "
            "\nPerforming  : [cp #1 /tmp/x]");
}

TEST(PlanEcho, WalksEachListOnceHoweverLong) {
  constexpr std::size_t kItems = 3000;
  Query query;
  for (std::size_t i = 0; i < kItems; ++i) {
    query.rootList.insertFront(new SearchRoot{'C', "\\"}, -1);
    query.specList.insertFront(new std::string("*.X"), -1);
  }
  const std::string plan = showPlan(query);
  EXPECT_EQ(plan.size(), std::string("\n\nWill search : \b\b \nLooking for : \b\b ").size() +
                             kItems * (std::string("C:\\, ").size() + std::string("*.X, ").size()));
  // A walk by position would take kItems * (kItems + 1) / 2 steps per list.
  EXPECT_LE(query.rootList.steps(), kItems + 1);
  EXPECT_LE(query.specList.steps(), kItems + 1);
}

TEST(PlanEcho, ACommandOfBlanksIsStillShown) {
  Query query;
  query.commandText = " ";
  FakePlatform platform;
  showCommand(query, platform);
  EXPECT_EQ(platform.output, "\nPerforming  : [ ]");
}

// A start directory found on disk may hold a sequence that would set the terminal's title; on a
// terminal every item is masked as the listing masks names, and a pipe or a file gets them raw.
TEST(PlanEcho, MasksControlCharactersOnlyOnATerminal) {
  Query query;
  setRoots(query, {{'C', "\\home\\dir\x1b]0;pwned\ax"}});
  setSpecs(query, {"A\xC2\x9B"
                   "2J*"});
  query.commandText = "echo \x7f#1";
  for (const bool terminal : {true, false}) {
    FakePlatform platform;
    platform.terminal = terminal;
    showRoots(query, platform);
    showSpecs(query, platform);
    showCommand(query, platform);
    EXPECT_EQ(platform.output, terminal ? "\n\nWill search : C:\\HOME\\DIR?]0;PWNED?X, \b\b "
                                          "\nLooking for : A?2J*, \b\b "
                                          "\nPerforming  : [echo ?#1]"
                                        : "\n\nWill search : C:\\HOME\\DIR\x1b]0;PWNED\aX, \b\b "
                                          "\nLooking for : A\xC2\x9B"
                                          "2J*, \b\b "
                                          "\nPerforming  : [echo \x7f#1]")
        << (terminal ? "terminal" : "pipe");
  }
}

TEST(Summary, CountGroupedBytesAndRoundedSeconds) {
  struct Case {
    std::uint64_t matches;
    std::uint64_t bytes;
    double seconds;
    const char* text;
  };
  const Case cases[] = {
      {0, 0, 0.0, "\n*- 0 match(es) found occupying 0 bytes\n*- Running time: 0 second(s)\n"},
      {2, 1234, 0.4,
       "\n*- 2 match(es) found occupying 1,234 bytes\n*- Running time: 0 second(s)\n"},
      {1, 999, 0.6, "\n*- 1 match(es) found occupying 999 bytes\n*- Running time: 1 second(s)\n"},
      {5000000000, 5368709120, 59.7,
       "\n*- 5000000000 match(es) found occupying 5,368,709,120 bytes"
       "\n*- Running time: 60 second(s)\n"},
      {std::numeric_limits<std::uint64_t>::max(), std::numeric_limits<std::uint64_t>::max(), 3600.0,
       "\n*- 18446744073709551615 match(es) found occupying 18,446,744,073,709,551,615 bytes"
       "\n*- Running time: 3600 second(s)\n"},
  };
  for (const Case& c : cases) {
    FakePlatform platform;
    showSummary(c.matches, c.bytes, platform, c.seconds);
    EXPECT_EQ(platform.output, c.text)
        << c.matches << " matches, " << c.bytes << " bytes, " << c.seconds << " s";
  }
}

}  // namespace
}  // namespace vtq
