#include "search/match_command.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

class MatchCommandTest : public ::testing::Test {
 protected:
  MatchCommandTest() {
    fake.addFile("C:\\GIFS\\CAT.GIF");
    fake.setCurrent('C', "\\GIFS");
  }

  FakePlatform fake;
  RunState state;
};

TEST_F(MatchCommandTest, ShowsTheLineAndRunsItInTheMatchDirectory) {
  state.commandText = "COPY #1 Z:\\PICTURES";
  runMatchCommand(state, fake, "CAT.GIF");
  EXPECT_EQ(fake.output, "\n[COPY CAT.GIF Z:\\PICTURES]\n");
  ASSERT_EQ(fake.commands.size(), 1u);
  EXPECT_EQ(fake.commands[0].line, "COPY CAT.GIF Z:\\PICTURES");
  EXPECT_EQ(fake.commands[0].directory, "C:\\GIFS");
}

TEST_F(MatchCommandTest, ShowsControlCharactersAsQuestionMarksOnlyOnATerminal) {
  state.commandText = "rm #1";
  for (bool terminal : {true, false}) {
    FakePlatform world;
    world.terminal = terminal;
    runMatchCommand(state, world, "a\nb\x1b");
    EXPECT_EQ(world.output, terminal ? "\n[rm 'a?b?']\n" : "\n[rm 'a\nb\x1b']\n")
        << "terminal " << terminal;
    ASSERT_EQ(world.commands.size(), 1u);
    EXPECT_EQ(world.commands[0].line, "rm 'a\nb\x1b'") << "terminal " << terminal;
  }
}

TEST_F(MatchCommandTest, QuotesForTheHostsInterpreter) {
  state.commandText = "type \"#1\"";
  fake.syntax = CommandSyntax::kCmd;
  runMatchCommand(state, fake, "%TEMP%");
  EXPECT_EQ(fake.output, "\n[type \"\"%\"TEMP\"%\"\"]\n");
  ASSERT_EQ(fake.commands.size(), 1u);
  EXPECT_EQ(fake.commands[0].line, "type \"\"%\"TEMP\"%\"\"");
}

TEST_F(MatchCommandTest, RunsNothingWhereNoQuotingKeepsTheNameOneWord) {
  state.commandText = "echo $(cat #1)";
  runMatchCommand(state, fake, "a;b");
  EXPECT_EQ(fake.output, "\n[echo $(cat a;b)]\n!! Cannot run: [echo $(cat a;b)]!!\n");
  EXPECT_EQ(fake.errors,
            "vtq: cannot run echo $(cat a;b): #1 stands where no quoting keeps this name one "
            "word\n");
  EXPECT_TRUE(fake.commands.empty());
  EXPECT_TRUE(state.commandFailed);
  runMatchCommand(state, fake, "ab");
  ASSERT_EQ(fake.commands.size(), 1u);
  EXPECT_EQ(fake.commands[0].line, "echo $(cat ab)");
}

TEST_F(MatchCommandTest, ReportsACommandThatCannotStartAndTheSearchGoesOn) {
  fake.addFile("C:\\GIFS\\DOG.GIF");
  fake.commandsStart = false;
  state.commandMode = true;
  state.listingEnabled = false;
  state.commandText = "rm #1";
  state.currentSpec = "*.GIF";
  walkDirectory(state, fake, "\\GIFS");
  EXPECT_EQ(fake.output,
            "\n[rm CAT.GIF]\n!! Cannot run: [rm CAT.GIF]!!\n"
            "\n[rm DOG.GIF]\n!! Cannot run: [rm DOG.GIF]!!\n");
  EXPECT_EQ(fake.errors,
            "vtq: cannot run rm CAT.GIF: Resource temporarily unavailable\n"
            "vtq: cannot run rm DOG.GIF: Resource temporarily unavailable\n");
  EXPECT_EQ(state.matchCount, 2u);
  EXPECT_FALSE(state.stopRequested);
  EXPECT_FALSE(state.entryFailed);
  EXPECT_TRUE(state.commandFailed);
}

TEST_F(MatchCommandTest, ACommandThatRanLeavesTheRunsStatusAlone) {
  state.commandText = "rm #1";
  runMatchCommand(state, fake, "CAT.GIF");
  EXPECT_EQ(fake.errors, "");
  EXPECT_FALSE(state.commandFailed);
}

TEST_F(MatchCommandTest, ANameTheHostWouldTakeForAnotherIsNeverHandedToACommand) {
  fake.commandNameFaults["report.doc."] = "Windows would take it for \"report.doc\"";
  state.commandText = "del #1";
  runMatchCommand(state, fake, "report.doc.");
  runMatchCommand(state, fake, "report.doc");
  EXPECT_EQ(fake.output,
            "\n[del report.doc.]\n!! Cannot run: [del report.doc.]!!\n\n[del report.doc]\n");
  EXPECT_EQ(fake.errors,
            "vtq: cannot run del report.doc.: Windows would take it for \"report.doc\"\n");
  ASSERT_EQ(fake.commands.size(), 1u);
  EXPECT_EQ(fake.commands[0].line, "del report.doc");
  EXPECT_TRUE(state.commandFailed);
}

TEST_F(MatchCommandTest, NothingMoreIsSaidOnceTheOutputIsLost) {
  fake.outputLimit = 0;
  state.commandText = "rm #1";
  fake.write("x");
  runMatchCommand(state, fake, "CAT.GIF");
  EXPECT_TRUE(fake.commands.empty());
  EXPECT_EQ(fake.errors, "");
  EXPECT_FALSE(state.commandFailed);
}

}  // namespace
}  // namespace vtq
