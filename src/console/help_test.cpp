#include "console/help.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "console/prompt.h"
#include "platform/fake/fake_platform.h"

namespace vtq {
namespace {

const std::string kRule(68, '=');
constexpr CommandSyntax kPosix = CommandSyntax::kPosixShell;
constexpr CommandSyntax kCmd = CommandSyntax::kCmd;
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

TEST(CheckUsage, OnWindowsTheUsageLinesQuoteTheQuery) {
  FakePlatform platform;
  platform.syntax = kCmd;
  EXPECT_TRUE(checkUsage(platform, {}));
  EXPECT_EQ(platform.output,
            "\n\nSyntax: vTQ \"DRIVES ; FILE-SPECS ; COMMAND\"\n        vTQ /? (or) vTQ Help\n");
  EXPECT_EQ(usageText(kPosix), kUsage);
}

TEST(CheckUsage, TheHelpIsTheHostsOwn) {
  for (CommandSyntax syntax : {kPosix, kCmd}) {
    FakePlatform platform;
    platform.syntax = syntax;
    platform.keys = {'y', 'n'};
    EXPECT_TRUE(checkUsage(platform, {"/?"}));
    EXPECT_EQ(platform.output, helpPage(0, syntax) + "\n\n" + helpPage(1, syntax) + "\n\n")
        << int(syntax);
  }
  EXPECT_NE(helpPage(1, kPosix), helpPage(1, kCmd));
}

TEST(VersionForm, IsTheOneWordDashDashVersion) {
  struct Case {
    std::vector<std::string> words;
    bool version;
  };
  const Case cases[] = {
      {{"--version"}, true}, {{"--VERSION"}, true},   {{"--Version"}, true},
      {{"-version"}, false}, {{"-v"}, false},         {{"/v"}, false},
      {{"version"}, false},  {{"--versions"}, false}, {{"--version", "x"}, false},
      {{}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isVersionForm(c.words), c.version)
        << (c.words.empty() ? "(none)" : c.words.front()) << " (" << c.words.size() << ")";
  }
  EXPECT_EQ(versionLine(), std::string("vtq ") + VTQ_VERSION + "\n");
}

TEST(CheckUsage, OneHelpWordOpensTheHelp) {
  for (const char* word : {"help", "HELP", "?", "/?", "-?", "--help"}) {
    FakePlatform platform;
    platform.keys = {'n'};
    EXPECT_TRUE(checkUsage(platform, {word})) << word;
    EXPECT_EQ(platform.clearCount, 1) << word;
    EXPECT_EQ(platform.output, helpPage(0, kPosix) + "\n\n") << word;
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
      {3, "   vTQ a,b, d-h; *.Gif, *.bmp, *.pcx; [COPY #1 Z:\\PICTURES\\]"},
      {3, "   vTQ d:\\work; FILE-SPECS"},
      {3, "   vTQ a:\\games, b:\\fun, c:\\gifs; FILE-SPECS"},
      {4, "Performing Dos Commands (continued)"},
      {4, "   vTQ *.bak; [del #1]"},
      {4, "SIMPLY FINDING A BYTE-COUNT:"},
      {4, "   vTQ DRIVES ; FILE-SPECS ; [BYTECOUNT] :: for example:"},
      {4, "   vTQ a,b; *.GIF, *.BMP; [BYTECOUNT]"},
  };
  for (CommandSyntax syntax : {kPosix, kCmd}) {
    for (const Case& c : cases) {
      EXPECT_TRUE(hasLine(helpPage(c.page, syntax), c.line))
          << "page " << c.page + 1 << " (" << int(syntax) << "): " << c.line;
    }
    EXPECT_NE(helpPage(2, syntax).find("[ COPY #1 A: ]"), std::string::npos);
    EXPECT_NE(helpPage(4, syntax).find("[del DUMB.BAK]"), std::string::npos);
  }
}

TEST(HelpPages, DisclaimerFollowsFourLineBreaks) {
  EXPECT_EQ(helpPage(0, kPosix).substr(0, 15), "\n\n\n\nDisclaimer:");
}

TEST(HelpPages, RuleLinesStandWhereExpectedAndAreSixtyEightWide) {
  const int expectedRules[kHelpPageCount] = {0, 2, 0, 1, 1};
  for (CommandSyntax syntax : {kPosix, kCmd}) {
    for (int page = 0; page < kHelpPageCount; ++page) {
      int rules = 0;
      for (const std::string& line : linesOf(helpPage(page, syntax))) {
        if (!line.empty() && line.find_first_not_of('=') == std::string::npos) {
          EXPECT_EQ(line, kRule) << "page " << page + 1;
          ++rules;
        }
      }
      EXPECT_EQ(rules, expectedRules[page]) << "page " << page + 1 << " (" << int(syntax) << ")";
    }
    EXPECT_EQ(linesOf(helpPage(1, syntax)).front(), kRule);
    EXPECT_EQ(linesOf(helpPage(4, syntax)).front(), kRule);
  }
}

// A page, the empty line and the prompt after it must fit a 24-row, 80-column screen.
TEST(HelpPages, EveryPageFitsOneScreen) {
  for (CommandSyntax syntax : {kPosix, kCmd}) {
    for (int page = 0; page < kHelpPageCount; ++page) {
      const std::vector<std::string> lines = linesOf(helpPage(page, syntax));
      EXPECT_LE(lines.size() + 2, 24u) << "page " << page + 1 << " (" << int(syntax) << ")";
      for (const std::string& line : lines) {
        EXPECT_LE(line.size(), 79u) << "page " << page + 1 << ": " << line;
      }
    }
    EXPECT_EQ(helpPage(kHelpPageCount, syntax), "");
    EXPECT_EQ(helpPage(-1, syntax), "");
  }
}

// The examples typed as they are at the host's own prompt: the lines that begin "   vtq ".
std::vector<std::string> hostExamples(CommandSyntax syntax) {
  std::vector<std::string> examples;
  for (int page = 0; page < kHelpPageCount; ++page) {
    for (const std::string& line : linesOf(helpPage(page, syntax))) {
      if (line.rfind("   vtq ", 0) == 0) {
        examples.push_back(line.substr(7));
      }
    }
  }
  return examples;
}

// A POSIX shell acts on ; # * and ?, so its examples are single-quoted whole and their commands
// are the shell's; in cmd.exe a single quote is an ordinary character and PowerShell ends a
// command at ";", so there the query stands in double quotes and the commands are cmd.exe's.
TEST(HelpPages, EveryExampleIsQuotedWholeForTheHostWithTheHostsCommands) {
  struct Host {
    CommandSyntax syntax;
    char quote;
    std::vector<std::string> commands;  // every bracketed command begins with one of these
    std::vector<std::string> foreign;   // which no example of the host names
    const char* advice;                 // what the pages tell of quoting
  };
  const Host hosts[] = {
      {kPosix, '\'', {"rm ", "cp ", "bytecount"}, {"del ", "copy ", "type "}, "single quotes"},
      {kCmd, '"', {"del ", "copy ", "type ", "bytecount"}, {"rm ", "cp ", "'"}, "double quotes"},
  };
  for (const Host& host : hosts) {
    const std::vector<std::string> examples = hostExamples(host.syntax);
    EXPECT_GE(examples.size(), 8u) << int(host.syntax);
    std::vector<std::string> commandsSeen;
    for (const std::string& example : examples) {
      ASSERT_GE(example.size(), 2u) << example;
      EXPECT_EQ(example.front(), host.quote) << example;
      EXPECT_EQ(example.back(), host.quote) << example;
      EXPECT_EQ(example.find(host.quote, 1), example.size() - 1) << example;
      for (const std::string& foreign : host.foreign) {
        EXPECT_EQ(example.find(foreign), std::string::npos) << example;
      }
      const std::size_t bracket = example.find('[');
      if (bracket == std::string::npos) {
        continue;
      }
      bool known = false;
      for (const std::string& command : host.commands) {
        if (example.compare(bracket + 1, command.size(), command) == 0) {
          known = true;
          commandsSeen.push_back(command);
        }
      }
      EXPECT_TRUE(known) << example;
    }
    for (const std::string& command : host.commands) {
      EXPECT_NE(std::find(commandsSeen.begin(), commandsSeen.end(), command), commandsSeen.end())
          << "no example runs " << command << " (" << int(host.syntax) << ")";
    }
    EXPECT_NE(helpPage(1, host.syntax).find(host.advice), std::string::npos) << int(host.syntax);
  }
}

// A copy into a folder that does not exist would write every match, one after the other, to one
// file of that name; so every example that copies ends its folder with the separator, and a bare
// drive ("A:") stands for that drive's current directory.
TEST(HelpPages, EveryCopyExampleEndsItsFolderWithTheSeparator) {
  int copies = 0;
  for (CommandSyntax syntax : {kPosix, kCmd}) {
    for (int page = 0; page < kHelpPageCount; ++page) {
      for (const std::string& line : linesOf(helpPage(page, syntax))) {
        for (const char* copy : {"[COPY #1 ", "[copy #1 ", "[cp #1 "}) {
          const std::size_t at = line.find(copy);
          if (at == std::string::npos) {
            continue;
          }
          ++copies;
          const std::size_t end = line.find(']', at);
          ASSERT_NE(end, std::string::npos) << line;
          const char last = line[end - 1];
          EXPECT_TRUE(last == '\\' || last == '/' || last == ':') << line;
        }
      }
    }
  }
  EXPECT_GT(copies, 0);
}

// The Windows pages speak of cmd.exe alone: no POSIX tool, shell or path.
TEST(HelpPages, TheWindowsPagesHoldNoUnixWording) {
  for (int page = 0; page < kHelpPageCount; ++page) {
    const std::string text = helpPage(page, kCmd);
    for (const char* word : {"find ", "-exec", "/bin/sh", "POSIX", "shell", "~/"}) {
      EXPECT_EQ(text.find(word), std::string::npos) << "page " << page + 1 << ": " << word;
    }
  }
  EXPECT_NE(helpPage(4, kPosix).find("as find -exec {} + does:"), std::string::npos);
  EXPECT_NE(helpPage(4, kCmd).find("one command per directory:"), std::string::npos);
}

// "." for the current directory, shown with a name that needs the quotes, and the version form.
TEST(HelpPages, ShowTheCurrentDirectoryRootAndTheVersionForm) {
  EXPECT_TRUE(hasLine(helpPage(3, kPosix), "   cd ~/'My Projects'"));
  EXPECT_TRUE(hasLine(helpPage(3, kPosix), "   vtq '.; *.txt'"));
  EXPECT_TRUE(hasLine(helpPage(3, kCmd), "   cd \"C:\\Program Files\""));
  EXPECT_TRUE(hasLine(helpPage(3, kCmd), "   vtq \".; *.exe\""));
  for (CommandSyntax syntax : {kPosix, kCmd}) {
    EXPECT_NE(helpPage(2, syntax).find("vtq --version"), std::string::npos) << int(syntax);
  }
}

std::string pageShown(int page) {
  return helpPage(page, kPosix) + "\n";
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
