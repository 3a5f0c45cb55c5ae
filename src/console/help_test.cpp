#include "console/help.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "console/prompt.h"
#include "platform/fake/fake_platform.h"

namespace vtq {
namespace {

const std::string kRule(68, '=');
const char* const kUsage =
    "\n\nSyntax: vTQ DRIVES ; FILE-SPECS ; COMMAND\n        vTQ /? (or) vTQ Help\n";

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) {
    lines.push_back(line);
  }
  return lines;
}

bool hasLine(const std::string& page, const std::string& line) {
  for (const std::string& candidate : linesOf(page)) {
    if (candidate == line) {
      return true;
    }
  }
  return false;
}

TEST(Banner, OpensWithTitleVersionAndDateThenTwoShortNoticeLines) {
  const std::string banner = bannerText();
  const std::string first = "\n*- Orventa V(2.0c/release) * August 10, 1993\n*- ";
  ASSERT_EQ(banner.substr(0, first.size()), first);
  EXPECT_NE(banner.back(), '\n');  // no line break after the last field
  const std::vector<std::string> lines = linesOf(banner.substr(1));
  ASSERT_EQ(lines.size(), 3u) << banner;
  for (const std::string& line : lines) {
    EXPECT_EQ(line.substr(0, 3), "*- ") << line;
    EXPECT_GT(line.size(), 3u) << line;
    EXPECT_LE(line.size(), 79u) << line;
  }
  FakePlatform platform;
  showBanner(platform);
  EXPECT_EQ(platform.output, banner);
}

TEST(HelpWords, OnlyTheHelpFormsAskForHelp) {
  struct Case {
    const char* word;
    bool help;
  };
  const Case cases[] = {
      {"help", true},     {"HELP", true}, {"Help", true},   {"hElP", true},   {"?", true},
      {"/?", true},       {"-?", true},   {"--help", true}, {"--HELP", true}, {"--Help", true},
      {"/h", false},      {"-h", false},  {"/help", false}, {"-help", false}, {"helps", false},
      {"hel", false},     {"??", false},  {"--?", false},   {"", false},      {"*.exe", false},
      {"help me", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isHelpWord(c.word), c.help) << "word: \"" << c.word << "\"";
  }
}

TEST(CheckUsage, NoWordsPrintsTheUsageLinesExactly) {
  FakePlatform platform;
  EXPECT_TRUE(checkUsage(platform, {}));
  EXPECT_EQ(platform.output, kUsage);
  EXPECT_EQ(platform.prompts, "");
  EXPECT_EQ(platform.clearCount, 0);
}

TEST(CheckUsage, OneHelpWordOpensTheHelp) {
  for (const char* word : {"help", "HELP", "?", "/?", "-?", "--help"}) {
    FakePlatform platform;
    platform.keys = {'n'};
    EXPECT_TRUE(checkUsage(platform, {word})) << word;
    EXPECT_EQ(platform.clearCount, 1) << word;
    EXPECT_EQ(platform.output, helpPage(0) + "\n\n") << word;
  }
}

TEST(CheckUsage, EverythingElseIsAQueryAndPrintsNothing) {
  const std::vector<std::vector<std::string>> queries = {
      {"/h"}, {"help", "me"}, {"?", "?"}, {"*.exe"}, {"c,d;", "*.bak"}};
  for (const auto& words : queries) {
    FakePlatform platform;
    EXPECT_FALSE(checkUsage(platform, words)) << words.front() << " (" << words.size() << ")";
    EXPECT_EQ(platform.transcript, "") << words.front();
    EXPECT_EQ(platform.clearCount, 0) << words.front();
  }
}

// Headings and example lines are the product's own text and must appear as whole lines.
TEST(HelpPages, HeadingsAndExampleLinesAreExact) {
  struct Case {
    int page;
    const char* line;
  };
  const Case cases[] = {
      {0, "Disclaimer:"},
      {1, "SYNTAX::  VTQ DRIVES ; FILE-SPECS ; COMMAND"},
      {1, "FIND SPEC ON CURRENT DRIVE:"},
      {1, "   vTQ *.exe"},
      {1, "FIND MULTIPLE FILE-SPECS ON CURRENT DRIVE:"},
      {1, "   vTQ *.bat, *.exe, win??.emt, s*.gif"},
      {1, "SEARCH MULTIPLE DRIVES FOR ONE SPEC:"},
      {1, "   vTQ c,d,e; *.exe"},
      {1, "SEARCH MULTIPLE DRIVES FOR MULTIPLE FILE-SPECS:"},
      {1, "   vTQ g,h,i; *.bat, *.exe, *.com"},
      {1, "SEARCHING CONTIGUOUS MULTIPLE DRIVES:"},
      {1, "   vTQ d-f; *.gif"},
      {1, "   vTQ a,b, h-j; *.exe, *.com"},
      {2, "The basic syntax is simple:"},
      {2, "   DRIVES ; FILE-SPECS ; COMMAND"},
      {2, "   drive1, drive2, ..., driveN; spec1, spec2, ..., specN; COMMAND"},
      {3, "FINDING A SPEC, THEN COPYING IT TO A: DRIVE:"},
      {3, "   vTQ *.gif; [COPY #1 A:]"},
      {3, "FINDING A SPEC ON VARIOUS DRIVES THEN DELETING THEM:"},
      {3, "   vTQ c,d; *.BAK, *.TMP; [DEL #1]"},
      {3, "FINDING A SPEC ON VARIOUS DRIVES THEN COPYING THEM TO A DIR:"},
      {3, "   vTQ a,b, d-h; *.Gif, *.bmp, *.pcx; [COPY #1 Z:\\PICTURES]"},
      {3, "   vTQ d:\\work; FILE-SPECS"},
      {3, "   vTQ a:\\games, b:\\fun, c:\\gifs; FILE-SPECS"},
      {4, "Performing Dos Commands (continued)"},
      {4, "   vTQ *.bak; [del #1]"},
      {4, "SIMPLY FINDING A BYTE-COUNT:"},
      {4, "   vTQ DRIVES ; FILE-SPECS ; [BYTECOUNT] :: for example:"},
      {4, "   vTQ a,b; *.GIF, *.BMP; [BYTECOUNT]"},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(hasLine(helpPage(c.page), c.line)) << "page " << c.page + 1 << ": " << c.line;
  }
  EXPECT_NE(helpPage(2).find("[ COPY #1 A: ]"), std::string::npos);
  EXPECT_NE(helpPage(4).find("[del DUMB.BAK]"), std::string::npos);
}

TEST(HelpPages, DisclaimerFollowsFourLineBreaks) {
  EXPECT_EQ(helpPage(0).substr(0, 15), "\n\n\n\nDisclaimer:");
}

TEST(HelpPages, RuleLinesStandWhereExpectedAndAreSixtyEightWide) {
  const int expectedRules[kHelpPageCount] = {0, 2, 0, 1, 1};
  for (int page = 0; page < kHelpPageCount; ++page) {
    int rules = 0;
    for (const std::string& line : linesOf(helpPage(page))) {
      if (!line.empty() && line.find_first_not_of('=') == std::string::npos) {
        EXPECT_EQ(line, kRule) << "page " << page + 1;
        ++rules;
      }
    }
    EXPECT_EQ(rules, expectedRules[page]) << "page " << page + 1;
  }
  EXPECT_EQ(linesOf(helpPage(1)).front(), kRule);
  EXPECT_EQ(linesOf(helpPage(4)).front(), kRule);
}

// A page, the empty line and the prompt after it must fit a 24-row, 80-column screen.
TEST(HelpPages, EveryPageFitsOneScreen) {
  for (int page = 0; page < kHelpPageCount; ++page) {
    const std::vector<std::string> lines = linesOf(helpPage(page));
    EXPECT_LE(lines.size() + 2, 24u) << "page " << page + 1;
    for (const std::string& line : lines) {
      EXPECT_LE(line.size(), 79u) << "page " << page + 1 << ": " << line;
    }
  }
  EXPECT_EQ(helpPage(kHelpPageCount), "");
  EXPECT_EQ(helpPage(-1), "");
}

// The shell acts on ; # * and ?, so every example written for a POSIX shell is quoted whole.
TEST(HelpPages, EveryShellExampleIsSingleQuotedWhole) {
  int shellExamples = 0;
  for (int page = 1; page < kHelpPageCount; ++page) {
    for (const std::string& line : linesOf(helpPage(page))) {
      const std::size_t at = line.find("vtq ");
      if (at == std::string::npos) {
        continue;
      }
      ++shellExamples;
      EXPECT_EQ(line.substr(0, at), "   ") << line;
      EXPECT_EQ(line[at + 4], '\'') << line;
      EXPECT_EQ(line.back(), '\'') << line;
      EXPECT_EQ(line.find('\'', at + 5), line.size() - 1) << line;
    }
  }
  EXPECT_GE(shellExamples, 4);
}

std::string pageShown(int page) {
  return helpPage(page) + "\n";
}

const char* const kPrompts[] = {"More", "More", "More Examples", "More Examples"};

TEST(ShowHelp, YesAtEveryPromptShowsAllFivePagesInOrder) {
  FakePlatform platform;
  platform.keys = {'y', 13, 'Y', 10};
  showHelp(platform);
  std::string expectedOutput;
  std::string expectedTranscript;
  for (int page = 0; page < kHelpPageCount; ++page) {
    expectedOutput += pageShown(page);
    expectedTranscript += "<clear>" + pageShown(page);
    if (page < kHelpPageCount - 1) {
      const std::string prompt = promptText(kPrompts[page]);
      expectedOutput += "\n";
      expectedTranscript += "\n" + prompt + promptErasure(prompt.size());
    }
  }
  EXPECT_EQ(platform.output, expectedOutput);
  EXPECT_EQ(platform.transcript, expectedTranscript);
  EXPECT_EQ(platform.clearCount, kHelpPageCount);
  EXPECT_TRUE(platform.keys.empty());
}

TEST(ShowHelp, ANoAtAnyPromptEndsTheHelpWithoutAFurtherPage) {
  for (int refused = 0; refused < kHelpPageCount - 1; ++refused) {
    for (int no : {int('n'), -1}) {
      FakePlatform platform;
      for (int page = 0; page < refused; ++page) {
        platform.keys.push_back('y');
      }
      platform.keys.push_back(no);
      platform.keys.push_back('y');  // must never be read
      showHelp(platform);
      std::string expected;
      for (int page = 0; page <= refused; ++page) {
        expected += pageShown(page) + "\n";
      }
      EXPECT_EQ(platform.output, expected) << "no at prompt " << refused + 1 << " key " << no;
      EXPECT_EQ(platform.clearCount, refused + 1) << "no at prompt " << refused + 1;
      EXPECT_EQ(platform.keys.size(), 1u) << "no at prompt " << refused + 1;
      const std::string lastPrompt = promptText(kPrompts[refused]);
      EXPECT_EQ(platform.prompts.substr(platform.prompts.size() - 4 * lastPrompt.size()),
                lastPrompt + promptErasure(lastPrompt.size()))
          << "no at prompt " << refused + 1;
    }
  }
}

}  // namespace
}  // namespace vtq
