#include "search/match_command.h"

#include <gtest/gtest.h>

#include <random>
#include <span>
#include <string>
#include <vector>

#include "app/run_state.h"
#include "platform/fake/fake_platform.h"
#include "search/walker.h"

namespace vtq {
namespace {

TEST(ExpandCommand, ReplacesEveryTokenWithTheQuotedName) {
  struct Case {
    const char* templateText;
    const char* name;
    const char* line;
  };
  const Case cases[] = {
      {"rm #1", "OLD.BAK", "rm OLD.BAK"},
      {"COPY #1 #1.OLD", "CAT.GIF", "COPY CAT.GIF CAT.GIF.OLD"},
      {"COPY #1 Z:\\PICTURES", "CAT.GIF", "COPY CAT.GIF Z:\\PICTURES"},
      {"echo done", "CAT.GIF", "echo done"},
      {"", "CAT.GIF", ""},
      {"rm #1", "my file.bak", "rm 'my file.bak'"},
      {"rm #1", "it's", "rm 'it'\\''s'"},
      {"rm #1", "-rf", "rm ./-rf"},
      {"rm #1", "-my file", "rm './-my file'"},
      {"rm #1", "$(x)", "rm '$(x)'"},
      {"rm #1", "`x`", "rm '`x`'"},
      {"rm #1", "a;b", "rm 'a;b'"},
      {"rm #1", "a\nb", "rm 'a\nb'"},
      {"rm #1", "*", "rm '*'"},
      {"rm #1", "\xC3\xA9t\xC3\xA9", "rm '\xC3\xA9t\xC3\xA9'"},
      {"cp #1 x@y,z:1%+", "a_b-c.d", "cp a_b-c.d x@y,z:1%+"},
      // A "#" that is not followed by "1" stays as it is.
      {"echo # #2 #1", "X", "echo # #2 X"},
      {"echo #1#", "X", "echo X#"},
      {"##1", "X", "#X"},
      {"#11", "X", "X1"},
      {"#", "X", "#"},
  };
  for (const Case& c : cases) {
    const ExpandedCommand command =
        expandCommand(c.templateText, c.name, CommandSyntax::kPosixShell);
    EXPECT_TRUE(command.runnable) << "template \"" << c.templateText << "\" name \"" << c.name
                                  << "\"";
    EXPECT_EQ(command.line, c.line)
        << "template \"" << c.templateText << "\" name \"" << c.name << "\"";
  }
}

std::string joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) {
    text += " [" + name + "]";
  }
  return text;
}

TEST(SplitBatch, FillsEachLineUpToTheLimitInOrder) {
  struct Case {
    const char* templateText;
    std::vector<std::string> names;
    std::size_t limit;
    std::vector<std::string> lines;  // "!" before a line that must not run
  };
  const std::vector<Case> cases = {
      {"rm #*", {"a", "bb", "ccc"}, 1000, {"rm a bb ccc"}},
      {"rm #*", {"a", "bb", "ccc"}, 11, {"rm a bb ccc"}},
      {"rm #*", {"a", "bb", "ccc"}, 10, {"rm a bb", "rm ccc"}},
      {"rm #*", {"a", "bb", "ccc"}, 7, {"rm a bb", "rm ccc"}},
      {"rm #*", {"a", "bb", "ccc"}, 6, {"rm a", "rm bb", "rm ccc"}},
      // A name's length is its quoted length.
      {"rm #*", {"a b", "-c"}, 13, {"rm 'a b' ./-c"}},
      {"rm #*", {"a b", "-c"}, 12, {"rm 'a b'", "rm ./-c"}},
      // Every "#*" takes every name of the line.
      {"ls #*;rm #*", {"a", "b"}, 13, {"ls a b;rm a b"}},
      {"ls #*;rm #*", {"a", "b"}, 12, {"ls a;rm a", "ls b;rm b"}},
      // A name that fits in no line, or goes into none safely, stands alone and the rest go on.
      {"rm #*", {"a", "toolong", "b", "c"}, 6, {"rm a", "!rm toolong", "rm b c"}},
      {"rm #*", {"toolong"}, 6, {"!rm toolong"}},
      {"echo $(ls #*)",
       {"a", "b", "c d", "e"},
       100,
       {"echo $(ls a b)", "!echo $(ls c d)", "echo $(ls e)"}},
  };
  for (const Case& c : cases) {
    const std::string where = std::string("template [") + c.templateText + "] limit " +
                              std::to_string(c.limit) + " names" + joined(c.names);
    const std::vector<BatchLine> lines = splitBatch(
        c.templateText, c.names, CommandSyntax::kPosixShell, CommandLineMeasure::bytes(c.limit));
    std::vector<std::string> got;
    for (const BatchLine& line : lines) {
      const bool refused = !line.fits || !line.command.runnable;
      got.push_back((refused ? "!" : "") + line.command.line);
    }
    EXPECT_EQ(got, c.lines) << where;
  }
  const std::vector<std::string> names = {"a b", "c"};
  const std::vector<BatchLine> cmd =
      splitBatch("del #*", names, CommandSyntax::kCmd, CommandLineMeasure::bytes(11));
  ASSERT_EQ(cmd.size(), 1u);
  EXPECT_EQ(cmd[0].command.line, "del \"a b\" c");
  EXPECT_EQ(splitBatch("del #*", names, CommandSyntax::kCmd, CommandLineMeasure::bytes(10)).size(),
            2u);
}

// What a Linux kernel counts for starting a program with `words` beside `environment`: each
// string's bytes, its NUL and a pointer to it.
std::size_t kernelCount(const std::vector<std::string>& words,
                        const std::vector<std::string_view>& environment) {
  std::size_t count = 0;
  for (const std::string& word : words) {
    count += word.size() + 1 + sizeof(char*);
  }
  for (const std::string_view variable : environment) {
    count += variable.size() + 1 + sizeof(char*);
  }
  return count;
}

CommandLineMeasure kernelMeasure(std::size_t space,
                                 const std::vector<std::string_view>& environment) {
  return {kernelArgumentRoom(space, environment, sizeof(char*), 0), 131071, sizeof(char*), 1,
          false};
}

TEST(SplitBatch, SizesLinesAsTheKernelCountsWordsBesideTheEnvironment) {
  static_assert(sizeof(char*) == 8, "the costs below are for 8-byte pointers");
  struct Case {
    std::vector<std::string_view> environment;
    std::size_t space;               // the kernel's, for arguments and environment
    std::vector<std::string> lines;  // "!" before a line that must not run
  };
  // "rm a bb ccc" costs 11 + 1 + 4 pointers = 44; "rm a bb" 32; "rm a" 21; "rm bb" 22.
  const std::vector<Case> cases = {
      {{}, 44, {"rm a bb ccc"}},
      {{}, 43, {"rm a bb", "rm ccc"}},  // 11 bytes: far within 43 by bytes alone
      {{"X=1"}, 56, {"rm a bb ccc"}},   // the variable: 3 bytes, its NUL and its pointer
      {{"X=1"}, 55, {"rm a bb", "rm ccc"}},
      {{}, 31, {"rm a", "rm bb", "rm ccc"}},
      {{}, 22, {"rm a", "rm bb", "!rm ccc"}},
      {{"X=1"}, 20, {"!rm a", "!rm bb", "!rm ccc"}},
  };
  const std::vector<std::string> names = {"a", "bb", "ccc"};
  for (const Case& c : cases) {
    const std::string where =
        "space " + std::to_string(c.space) + " variables " + std::to_string(c.environment.size());
    std::vector<std::string> got;
    for (const BatchLine& line : splitBatch("rm #*", names, CommandSyntax::kPosixShell,
                                            kernelMeasure(c.space, c.environment))) {
      got.push_back((line.fits ? "" : "!") + line.command.line);
    }
    EXPECT_EQ(got, c.lines) << where;
  }
}

// Many names beside a sizeable environment: every line starts as the kernel counts it, and
// the next name would not have fitted.
TEST(SplitBatch, EveryLineStartsBesideTheEnvironmentAndCouldTakeNoMore) {
  std::vector<std::string> names;
  for (int i = 0; i < 1000; ++i) {
    names.push_back("f" + std::to_string(10000 + i * 7));
  }
  const std::string variable = "V=" + std::string(98, 'v');
  const std::vector<std::string_view> environment(15, variable);
  for (const std::size_t space : {std::size_t{2000}, std::size_t{5003}, std::size_t{20000}}) {
    const std::vector<BatchLine> lines = splitBatch("rm -f #*", names, CommandSyntax::kPosixShell,
                                                    kernelMeasure(space, environment));
    std::size_t next = 0;
    for (const BatchLine& line : lines) {
      ASSERT_EQ(line.first, next) << space;
      ASSERT_TRUE(line.fits) << space;
      std::vector<std::string> words = {"rm", "-f"};
      words.insert(words.end(), names.begin() + line.first,
                   names.begin() + line.first + line.count);
      EXPECT_LE(kernelCount(words, environment), space) << space << " from " << line.first;
      if (line.first + line.count < names.size()) {
        words.push_back(names[line.first + line.count]);
        EXPECT_GT(kernelCount(words, environment), space) << space << " from " << line.first;
      }
      next += line.count;
    }
    EXPECT_EQ(next, names.size()) << space;
  }
}

// On Windows a line is counted in the UTF-16 units cmd.exe counts, so names of characters of
// three bytes fill a line as well as ASCII names do.
TEST(SplitBatch, CountsUtf16UnitsWhereTheHostDoes) {
  CommandLineMeasure cmd = CommandLineMeasure::bytes(16);
  cmd.utf16 = true;
  // del "X" "Y" "XY": 16 units, 24 bytes.
  const std::vector<std::string> cjk = {"\xE6\x96\x87", "\xE5\xAD\x97", "\xE6\x96\x87\xE5\xAD\x97"};
  const std::vector<BatchLine> lines = splitBatch("del #*", cjk, CommandSyntax::kCmd, cmd);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].count, 3u);
  // Counted in bytes, as before: a line for two of them and another for the third.
  EXPECT_EQ(splitBatch("del #*", cjk, CommandSyntax::kCmd, CommandLineMeasure::bytes(16)).size(),
            2u);
  // del "A" "B": 13 units, a surrogate pair for each emoji.
  const std::vector<std::string> emoji = {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x81"};
  cmd.room = cmd.longest = 13;
  EXPECT_EQ(splitBatch("del #*", emoji, CommandSyntax::kCmd, cmd).size(), 1u);
  cmd.room = cmd.longest = 12;
  EXPECT_EQ(splitBatch("del #*", emoji, CommandSyntax::kCmd, cmd).size(), 2u);
}

// Whatever the names and the limit: every name is in exactly one line, in order; each line is
// the expansion of its names and within the limit, and could not have taken the next name.
TEST(SplitBatch, EveryNameOnceInOrderAndNoLineLongerThanTheLimit) {
  std::mt19937 random(20);
  const std::string alphabet = "ab -'$;\n\"%&";
  for (int round = 0; round < 2000; ++round) {
    std::vector<std::string> names(1 + random() % 30);
    for (std::string& name : names) {
      const std::size_t length = 1 + random() % 12;
      for (std::size_t i = 0; i < length; ++i) {
        name.push_back(alphabet[random() % alphabet.size()]);
      }
    }
    const CommandSyntax syntax =
        random() % 2 == 0 ? CommandSyntax::kPosixShell : CommandSyntax::kCmd;
    const char* templateText = random() % 2 == 0 ? "rm -f #*" : "ls #* && rm #*";
    const std::size_t limit = 8 + random() % 120;
    const std::string where = std::string("template [") + templateText + "] limit " +
                              std::to_string(limit) + " syntax " +
                              std::to_string(static_cast<int>(syntax)) + " names" + joined(names);
    const std::vector<BatchLine> lines =
        splitBatch(templateText, names, syntax, CommandLineMeasure::bytes(limit));
    std::size_t next = 0;
    for (std::size_t k = 0; k < lines.size(); ++k) {
      const BatchLine& line = lines[k];
      ASSERT_EQ(line.first, next) << where;
      ASSERT_GE(line.count, 1u) << where;
      const std::span<const std::string> part(names.data() + line.first, line.count);
      const ExpandedCommand expected = expandBatchCommand(templateText, part, syntax);
      EXPECT_EQ(line.command.line, expected.line) << where;
      EXPECT_EQ(line.command.runnable, expected.runnable) << where;
      EXPECT_EQ(line.fits, line.command.line.size() <= limit) << where;
      if (line.count > 1 || (line.fits && line.command.runnable)) {
        EXPECT_TRUE(line.fits && line.command.runnable) << where;
        const std::size_t end = line.first + line.count;
        if (end < names.size() && k + 1 < lines.size() && lines[k + 1].fits &&
            lines[k + 1].command.runnable) {
          const std::span<const std::string> more(names.data() + line.first, line.count + 1);
          EXPECT_GT(expandBatchCommand(templateText, more, syntax).line.size(), limit) << where;
        }
      }
      next += line.count;
    }
    EXPECT_EQ(next, names.size()) << where;
    if (HasFailure()) {
      break;
    }
  }
}

class MatchCommandTest : public ::testing::Test {
 protected:
  MatchCommandTest() {
    fake.addFile("C:\\GIFS\\CAT.GIF");
    fake.addDirectory("C:\\OTHER");
    fake.setCurrent('C', "\\OTHER");  // where the process stands is not where commands run
    gifs =
        fake.openChild(*fake.openDriveRoot(2).directory, "GIFS", LinkRule::kNotFollowed).directory;
    fake.calls.clear();
  }

  FakePlatform fake;
  RunState state;
  DirectoryHandle gifs;  // the match's directory, as the walk holds it
};

TEST_F(MatchCommandTest, ShowsTheLineAndRunsItInTheMatchDirectory) {
  state.query.commandText = "COPY #1 Z:\\PICTURES";
  runMatchCommand(state.query, state.progress, fake, *gifs, "CAT.GIF");
  EXPECT_EQ(fake.output, "\n[COPY CAT.GIF Z:\\PICTURES]\n");
  ASSERT_EQ(fake.commands.size(), 1u);
  EXPECT_EQ(fake.commands[0].line, "COPY CAT.GIF Z:\\PICTURES");
  EXPECT_EQ(fake.commands[0].directory, "C:\\GIFS");
}

TEST_F(MatchCommandTest, ShowsControlCharactersAsQuestionMarksOnlyOnATerminal) {
  state.query.commandText = "rm #1";
  for (bool terminal : {true, false}) {
    FakePlatform world;
    world.terminal = terminal;
    world.addDrive('C');
    runMatchCommand(state.query, state.progress, world, *world.openDriveRoot(2).directory,
                    "a\nb\x1b");
    EXPECT_EQ(world.output, terminal ? "\n[rm 'a?b?']\n" : "\n[rm 'a\nb\x1b']\n")
        << "terminal " << terminal;
    ASSERT_EQ(world.commands.size(), 1u);
    EXPECT_EQ(world.commands[0].line, "rm 'a\nb\x1b'") << "terminal " << terminal;
  }
}

TEST_F(MatchCommandTest, QuotesForTheHostsInterpreter) {
  state.query.commandText = "type \"#1\"";
  fake.syntax = CommandSyntax::kCmd;
  runMatchCommand(state.query, state.progress, fake, *gifs, "%TEMP%");
  EXPECT_EQ(fake.output, "\n[type \"\"%\"TEMP\"%\"\"]\n");
  ASSERT_EQ(fake.commands.size(), 1u);
  EXPECT_EQ(fake.commands[0].line, "type \"\"%\"TEMP\"%\"\"");
}

TEST_F(MatchCommandTest, RunsNothingWhereNoQuotingKeepsTheNameOneWord) {
  state.query.commandText = "echo $(cat #1)";
  runMatchCommand(state.query, state.progress, fake, *gifs, "a;b");
  EXPECT_EQ(fake.output, "\n[echo $(cat a;b)]\n!! Cannot run: [echo $(cat a;b)]!!\n");
  EXPECT_EQ(fake.errors,
            "vtq: cannot run echo $(cat a;b): #1 stands where no quoting keeps this name one "
            "word\n");
  EXPECT_TRUE(fake.commands.empty());
  EXPECT_TRUE(state.progress.commandFailed);
  runMatchCommand(state.query, state.progress, fake, *gifs, "ab");
  ASSERT_EQ(fake.commands.size(), 1u);
  EXPECT_EQ(fake.commands[0].line, "echo $(cat ab)");
}

TEST_F(MatchCommandTest, ReportsACommandThatCannotStartAndTheSearchGoesOn) {
  fake.addFile("C:\\GIFS\\DOG.GIF");
  fake.commandsStart = false;
  state.query.action = Action::kRunCommand;
  state.query.commandText = "rm #1";
  state.progress.currentSpec = "*.GIF";
  SearchRoot root;
  root.drive = 'C';
  root.directory = "\\GIFS";
  walkDirectory(state.query, state.progress, fake, resolveRoot(fake, root, {}).start);
  EXPECT_EQ(fake.output,
            "\n[rm CAT.GIF]\n!! Cannot run: [rm CAT.GIF]!!\n"
            "\n[rm DOG.GIF]\n!! Cannot run: [rm DOG.GIF]!!\n");
  EXPECT_EQ(fake.errors,
            "vtq: cannot run rm CAT.GIF: Resource temporarily unavailable\n"
            "vtq: cannot run rm DOG.GIF: Resource temporarily unavailable\n");
  EXPECT_EQ(state.progress.matchCount, 2u);
  EXPECT_FALSE(state.progress.stopRequested);
  EXPECT_FALSE(state.progress.entryFailed);
  EXPECT_TRUE(state.progress.commandFailed);
}

TEST_F(MatchCommandTest, ACommandThatRanLeavesTheRunsStatusAlone) {
  state.query.commandText = "rm #1";
  runMatchCommand(state.query, state.progress, fake, *gifs, "CAT.GIF");
  EXPECT_EQ(fake.errors, "");
  EXPECT_FALSE(state.progress.commandFailed);
}

TEST_F(MatchCommandTest, ANameTheHostWouldTakeForAnotherIsNeverHandedToACommand) {
  fake.commandNameFaults["report.doc."] = "Windows would take it for \"report.doc\"";
  state.query.commandText = "del #1";
  runMatchCommand(state.query, state.progress, fake, *gifs, "report.doc.");
  runMatchCommand(state.query, state.progress, fake, *gifs, "report.doc");
  EXPECT_EQ(fake.output,
            "\n[del report.doc.]\n!! Cannot run: [del report.doc.]!!\n\n[del report.doc]\n");
  EXPECT_EQ(fake.errors,
            "vtq: cannot run del report.doc.: Windows would take it for \"report.doc\"\n");
  ASSERT_EQ(fake.commands.size(), 1u);
  EXPECT_EQ(fake.commands[0].line, "del report.doc");
  EXPECT_TRUE(state.progress.commandFailed);
}

TEST_F(MatchCommandTest, ABatchRunsInAsManyLinesAsTheHostsLimitNeeds) {
  state.query.commandText = "rm #*";
  fake.lineLimit = 14;
  const std::vector<std::string> names = {"a1", "b2", "c3", "d4", "e5", "f6", "g7"};
  runBatchCommands(state.query, state.progress, fake, *gifs, names);
  EXPECT_EQ(fake.output, "\n[rm a1 b2 c3 d4]\n\n[rm e5 f6 g7]\n");
  ASSERT_EQ(fake.commands.size(), 2u);
  EXPECT_EQ(fake.commands[0].line, "rm a1 b2 c3 d4");
  EXPECT_EQ(fake.commands[0].directory, "C:\\GIFS");
  EXPECT_EQ(fake.commands[1].line, "rm e5 f6 g7");
  EXPECT_EQ(fake.errors, "");
  EXPECT_FALSE(state.progress.commandFailed);
}

TEST_F(MatchCommandTest, ABatchNameThatCannotGoInIsRefusedAloneAndTheRestRun) {
  state.query.commandText = "rm #*";
  fake.lineLimit = 10;
  fake.commandNameFaults["c."] = "Windows would take it for \"c\"";
  const std::vector<std::string> names = {"a", "b", "c.", "much-too-long", "d", "e"};
  runBatchCommands(state.query, state.progress, fake, *gifs, names);
  EXPECT_EQ(fake.output,
            "\n[rm a b]\n"
            "\n[rm c.]\n!! Cannot run: [rm c.]!!\n"
            "\n[rm much-too-long]\n!! Cannot run: [rm much-too-long]!!\n"
            "\n[rm d e]\n");
  EXPECT_EQ(fake.errors,
            "vtq: cannot run rm c.: Windows would take it for \"c\"\n"
            "vtq: cannot run rm much-too-long: the line is longer than the 10 bytes a command "
            "line can have here\n");
  ASSERT_EQ(fake.commands.size(), 2u);
  EXPECT_EQ(fake.commands[0].line, "rm a b");
  EXPECT_EQ(fake.commands[1].line, "rm d e");
  EXPECT_TRUE(state.progress.commandFailed);
}

TEST_F(MatchCommandTest, ABatchNameWhereNoQuotingKeepsItOneWordIsRefusedAlone) {
  state.query.commandText = "echo $(ls #*)";
  const std::vector<std::string> names = {"a", "b;c", "d"};
  runBatchCommands(state.query, state.progress, fake, *gifs, names);
  EXPECT_EQ(fake.output,
            "\n[echo $(ls a)]\n\n[echo $(ls b;c)]\n!! Cannot run: [echo $(ls b;c)]!!\n"
            "\n[echo $(ls d)]\n");
  EXPECT_EQ(fake.errors,
            "vtq: cannot run echo $(ls b;c): #* stands where no quoting keeps this name one "
            "word\n");
  EXPECT_EQ(fake.commands.size(), 2u);
}

TEST_F(MatchCommandTest, ABatchLineThatCannotStartIsReportedAndTheNextRuns) {
  state.query.commandText = "rm #*";
  fake.lineLimit = 4;
  fake.commandsStart = false;
  const std::vector<std::string> names = {"a", "b"};
  runBatchCommands(state.query, state.progress, fake, *gifs, names);
  EXPECT_EQ(fake.output, "\n[rm a]\n!! Cannot run: [rm a]!!\n\n[rm b]\n!! Cannot run: [rm b]!!\n");
  EXPECT_EQ(fake.errors,
            "vtq: cannot run rm a: Resource temporarily unavailable\n"
            "vtq: cannot run rm b: Resource temporarily unavailable\n");
  EXPECT_TRUE(state.progress.commandFailed);
}

// The lines runCommand was given, in order.
std::vector<std::string> linesRun(const FakePlatform& fake) {
  std::vector<std::string> lines;
  for (const std::string& call : fake.calls) {
    if (call.rfind("run ", 0) == 0) {
      lines.push_back(call.substr(4));
    }
  }
  return lines;
}

TEST_F(MatchCommandTest, ALineTheHostFindsTooLongRunsInHalvesDownToOneName) {
  state.query.commandText = "rm #*";
  const std::vector<std::string> names = {"a1", "a2", "a3", "a4", "a5", "a6"};
  // Refused by the host (E2BIG) and said by a shell that could not start the program (126): the
  // same halves in both cases.
  for (const bool shell : {false, true}) {
    FakePlatform world;
    world.addDrive('C');
    (shell ? world.longestProgramLine : world.longestStartingLine) = 10;
    SearchProgress search;
    runBatchCommands(state.query, search, world, *world.openDriveRoot(2).directory, names);
    EXPECT_EQ(linesRun(world),
              (std::vector<std::string>{"rm a1 a2 a3 a4 a5 a6", "rm a1 a2 a3", "rm a1", "rm a2 a3",
                                        "rm a4 a5 a6", "rm a4", "rm a5 a6"}))
        << "shell " << shell;
    std::vector<std::string> ran;
    for (const FakePlatform::CommandRun& run : world.commands) {
      ran.push_back(run.line);
    }
    EXPECT_EQ(ran, (std::vector<std::string>{"rm a1", "rm a2 a3", "rm a4", "rm a5 a6"}))
        << "shell " << shell;
    EXPECT_EQ(world.output,
              "\n[rm a1 a2 a3 a4 a5 a6]\n\n[rm a1 a2 a3]\n\n[rm a1]\n\n[rm a2 a3]\n"
              "\n[rm a4 a5 a6]\n\n[rm a4]\n\n[rm a5 a6]\n")
        << "shell " << shell;
    EXPECT_EQ(world.errors, "") << "shell " << shell;
    EXPECT_FALSE(search.commandFailed) << "shell " << shell;
  }
}

TEST_F(MatchCommandTest, OnlyASingleNameWhoseLineCannotStartIsReported) {
  state.query.commandText = "rm #*";
  fake.longestStartingLine = 6;
  const std::vector<std::string> names = {"a1", "long1", "b2"};
  runBatchCommands(state.query, state.progress, fake, *gifs, names);
  EXPECT_EQ(linesRun(fake), (std::vector<std::string>{"rm a1 long1 b2", "rm a1", "rm long1 b2",
                                                      "rm long1", "rm b2"}));
  EXPECT_EQ(fake.output,
            "\n[rm a1 long1 b2]\n\n[rm a1]\n\n[rm long1 b2]\n"
            "\n[rm long1]\n!! Cannot run: [rm long1]!!\n\n[rm b2]\n");
  EXPECT_EQ(fake.errors, "vtq: cannot run rm long1: Argument list too long\n");
  ASSERT_EQ(fake.commands.size(), 2u);
  EXPECT_TRUE(state.progress.commandFailed);
}

// A shell says 126 or 127 also when the program is not there: once a single name's line says
// it too, the status is the program's own, and the halves still to run are not split again.
TEST_F(MatchCommandTest, AProgramTheShellCannotStartIsNotSplitForEverName) {
  state.query.commandText = "nosuch #*";
  fake.programFailsFor = {"nosuch"};
  const std::vector<std::string> names = {"a", "b", "c", "d", "e", "f", "g", "h"};
  runBatchCommands(state.query, state.progress, fake, *gifs, names);
  EXPECT_EQ(linesRun(fake),
            (std::vector<std::string>{"nosuch a b c d e f g h", "nosuch a b c d", "nosuch a b",
                                      "nosuch a", "nosuch b", "nosuch c d", "nosuch e f g h"}));
  EXPECT_EQ(fake.errors, "");
  EXPECT_FALSE(state.progress.commandFailed);  // the shell ran, and said what it said
}

// The walk may hand over its found entries instead of copies of their names: the same lines,
// the same halves and the same refusals.
TEST_F(MatchCommandTest, FoundEntriesRunAsTheirNamesWould) {
  state.query.commandText = "rm #*";
  const std::vector<std::string> names = {"a1", "a2", "c.", "a3", "a4", "a5", "much-too-long"};
  // Listed backwards, so that only the indices give the order.
  FoundEntries entries;
  for (auto name = names.rbegin(); name != names.rend(); ++name) {
    entries.add(*name, kArchive);
  }
  std::vector<std::uint32_t> files;
  for (std::size_t i = names.size(); i-- > 0;) {
    files.push_back(static_cast<std::uint32_t>(i));
  }
  FakePlatform byName;
  FakePlatform byEntry;
  for (FakePlatform* world : {&byName, &byEntry}) {
    world->addDrive('C');
    world->lineLimit = 12;
    world->longestStartingLine = 9;
    world->commandNameFaults["c."] = "Windows would take it for \"c\"";
  }
  SearchProgress searchByName;
  SearchProgress searchByEntry;
  runBatchCommands(state.query, searchByName, byName, *byName.openDriveRoot(2).directory, names);
  runBatchCommands(state.query, searchByEntry, byEntry, *byEntry.openDriveRoot(2).directory,
                   entries, files);
  EXPECT_EQ(linesRun(byName),
            (std::vector<std::string>{"rm a1 a2", "rm a3 a4 a5", "rm a3", "rm a4 a5"}));
  EXPECT_EQ(linesRun(byEntry), linesRun(byName));
  EXPECT_EQ(byEntry.output, byName.output);
  EXPECT_EQ(byEntry.errors, byName.errors);
  EXPECT_EQ(byName.errors,
            "vtq: cannot run rm c.: Windows would take it for \"c\"\n"
            "vtq: cannot run rm much-too-long: the line is longer than the 12 bytes a command "
            "line can have here\n");
  EXPECT_TRUE(searchByEntry.commandFailed);
}

TEST_F(MatchCommandTest, NoFurtherBatchLineOnceTheOutputIsLost) {
  state.query.commandText = "rm #*";
  fake.lineLimit = 4;
  fake.outputLimit = 8;  // the first line is shown whole, the second cut
  const std::vector<std::string> names = {"a", "b", "c"};
  runBatchCommands(state.query, state.progress, fake, *gifs, names);
  ASSERT_EQ(fake.commands.size(), 1u);
  EXPECT_EQ(fake.commands[0].line, "rm a");
  EXPECT_EQ(fake.calls.size(), 2u);  // "run rm b" found the output lost; "rm c" never tried
}

TEST_F(MatchCommandTest, NothingMoreIsSaidOnceTheOutputIsLost) {
  fake.outputLimit = 0;
  state.query.commandText = "rm #1";
  fake.write("x");
  runMatchCommand(state.query, state.progress, fake, *gifs, "CAT.GIF");
  EXPECT_TRUE(fake.commands.empty());
  EXPECT_EQ(fake.errors, "");
  EXPECT_FALSE(state.progress.commandFailed);
}

}  // namespace
}  // namespace vtq
