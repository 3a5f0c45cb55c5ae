#include "app/run.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/fake/fake_platform.h"

namespace vtq {
namespace {

// The calls from the last directory listed on: the restore of the start location, which re-opens
// it from its drive's root by its names. All the calls when nothing was listed.
std::vector<std::string> callsAfterTheWalks(const FakePlatform& fake) {
  std::size_t from = 0;
  for (std::size_t i = 0; i < fake.calls.size(); ++i) {
    if (fake.calls[i].rfind("list ", 0) == 0) {
      from = i + 1;
    }
  }
  return {fake.calls.begin() + static_cast<std::ptrdiff_t>(from), fake.calls.end()};
}

std::string joinedWords(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& word : words) {
    text += "<" + word + ">";
  }
  return text;
}

TEST(SplitArguments, SplitsEveryArgumentAtSpacesAndTabs) {
  struct Case {
    std::vector<std::string> arguments;
    std::vector<std::string> words;
  };
  const Case cases[] = {
      {{"c,d; *.bak; [rm #1]"}, {"c,d;", "*.bak;", "[rm", "#1]"}},
      {{"c,d;", "*.bak;", "[del", "#1]"}, {"c,d;", "*.bak;", "[del", "#1]"}},
      {{"  a\t\tb  ", "c"}, {"a", "b", "c"}},
      {{""}, {}},
      {{" \t "}, {}},
      {{}, {}},
      {{"help me"}, {"help", "me"}},
      {{"a\nb"}, {"a\nb"}},  // only spaces and tabs separate words
  };
  for (const Case& c : cases) {
    EXPECT_EQ(splitArguments(c.arguments), c.words) << "arguments " << joinedWords(c.arguments);
  }
}

TEST(JoinArguments, JoinsWithBlanksOnlyFromTheFirstBracketWordOn) {
  struct Case {
    std::vector<std::string> words;
    const char* query;
    const char* typed;
  };
  const Case cases[] = {
      {{"c,d;", "*.bak;", "[del", "#1]"}, "C,D;*.BAK; [DEL #1]", "c,d;*.bak; [del #1]"},
      {{"a,b,", "h-j;", "*.exe,", "*.com"}, "A,B,H-J;*.EXE,*.COM", "a,b,h-j;*.exe,*.com"},
      {{"*.bat,", "*.exe"}, "*.BAT,*.EXE", "*.bat,*.exe"},
      {{"*.bak;", "x[y", "[z"}, "*.BAK;X[Y [Z", "*.bak;x[y [z"},
      {{"[cp", "#1", "Old"}, " [CP #1 OLD", " [cp #1 Old"},
      {{"\xC3\xA9t\xC3\xA9", "z{"}, "\xC3\xA9T\xC3\xA9Z{", "\xC3\xA9t\xC3\xA9z{"},
      {{}, "", ""},
  };
  for (const Case& c : cases) {
    RunState state;
    state.reader.queryText = "stale";
    state.reader.typedText = "stale";
    state.reader = joinArguments(c.words);
    EXPECT_EQ(state.reader.parseCursor, 0u) << "words " << joinedWords(c.words);
    EXPECT_EQ(state.reader.queryText, c.query) << "words " << joinedWords(c.words);
    EXPECT_EQ(state.reader.typedText, c.typed) << "words " << joinedWords(c.words);
  }
}

TEST(SaveStartLocation, RecordsTheDriveAndTheDirectory) {
  struct Case {
    char drive;
    const char* directory;
    const char* saved;
    std::vector<std::string> names;  // what the restore opens again
  };
  const Case cases[] = {
      {'C', "\\WORK\\SUB", "\\WORK\\SUB", {"WORK", "SUB"}},
      {'D', "\\", "\\", {}},
      // The stored case, so the restore finds this one.
      {'C', "\\src\\Vtq", "\\src\\Vtq", {"src", "Vtq"}},
  };
  for (const Case& c : cases) {
    FakePlatform fake;
    fake.addDirectory(std::string(1, c.drive) + ":" + c.directory);
    fake.setCurrent(c.drive, c.directory);
    RunState state;
    ASSERT_TRUE(saveStartLocation(state, fake)) << c.drive << ":" << c.directory;
    EXPECT_EQ(state.startLocation.drive, c.drive) << c.drive << ":" << c.directory;
    EXPECT_EQ(state.startLocation.directory, c.saved) << c.drive << ":" << c.directory;
    EXPECT_EQ(state.startPlace.drive, c.drive - 'A') << c.drive << ":" << c.directory;
    EXPECT_EQ(state.startPlace.names, c.names) << c.drive << ":" << c.directory;
  }
}

TEST(SaveStartLocation, FailsWhenTheCurrentDirectoryCannotBeRead) {
  FakePlatform fake;  // no drive at all
  RunState state;
  EXPECT_FALSE(saveStartLocation(state, fake));
}

class SearchAllTest : public ::testing::Test {
 protected:
  SearchAllTest() { fake.terminal = false; }

  void startIn(char drive, const std::string& directory) {
    fake.addDirectory(std::string(1, drive) + ":" + directory);
    fake.setCurrent(drive, directory);
    ASSERT_TRUE(saveStartLocation(state, fake));
  }

  void setRoots(const std::vector<SearchRoot>& roots) {
    for (auto it = roots.rbegin(); it != roots.rend(); ++it) {
      state.query.rootList.insertFront(new SearchRoot(*it), -1);
    }
  }

  void setSpecs(const std::vector<std::string>& specs) {
    for (auto it = specs.rbegin(); it != specs.rend(); ++it) {
      state.query.specList.insertFront(new std::string(*it), -1);
    }
  }

  // The drive roots opened and the directories listed, in order.
  std::vector<std::string> walkOutline() const {
    std::vector<std::string> outline;
    for (const std::string& call : fake.calls) {
      if (call.rfind("root ", 0) == 0 || call.rfind("list ", 0) == 0) {
        outline.push_back(call);
      }
    }
    return outline;
  }

  FakePlatform fake;
  RunState state;
};

TEST_F(SearchAllTest, WalksEachListOnceHoweverLong) {
  constexpr std::size_t kItems = 2000;
  fake.addFile("C:\\F.X", 1);
  startIn('C', "\\");
  for (std::size_t i = 0; i < kItems; ++i) {
    state.query.rootList.insertFront(new SearchRoot{'C', "\\"}, -1);
  }
  for (const char* spec : {"*.Y", "*.X"}) {
    state.query.specList.insertFront(new std::string(spec), -1);
  }
  resolveRoots(state, fake);
  EXPECT_EQ(searchAll(state, fake), 0);
  EXPECT_EQ(state.progress.matchCount, kItems);
  // A walk by position would take kItems * (kItems + 1) / 2 steps.
  EXPECT_LE(state.query.rootList.steps(), kItems + 1);
  EXPECT_LE(state.query.specList.steps(), 4 * kItems);  // a few steps for each root, never more
}

TEST_F(SearchAllTest, WalksEveryRootForEverySpecInListOrder) {
  fake.addFile("D:\\B.BAK");
  fake.addFile("D:\\B.TMP");
  startIn('C', "\\");
  setRoots({{'C', "\\"}, {'D', "\\"}});
  setSpecs({"*.BAK", "*.TMP"});
  state.query.action = Action::kRunCommand;  // commands may change the tree: a live walk per pair
  state.query.commandText = "echo #1";
  resolveRoots(state, fake);
  EXPECT_EQ(searchAll(state, fake), 0);
  // Every root is opened once, before the walks; each root's directory is listed once per spec.
  const std::vector<std::string> expected = {
      "root C", "root D", "list C:\\", "list C:\\", "list D:\\", "list D:\\",
  };
  EXPECT_EQ(walkOutline(), expected);
  ASSERT_EQ(fake.commands.size(), 2u);
  EXPECT_EQ(fake.commands[0].line, "echo B.BAK");
  EXPECT_EQ(fake.commands[0].directory, "D:\\");
  EXPECT_EQ(fake.commands[1].line, "echo B.TMP");
  EXPECT_EQ(fake.commands[1].directory, "D:\\");
}

TEST_F(SearchAllTest, ListingAndCountingReadEachRootOnceForAllSpecs) {
  struct Case {
    const char* label;
    bool byteCount;
  };
  for (const Case& c : {Case{"listing", false}, Case{"byte count", true}}) {
    FakePlatform world;
    world.terminal = false;
    world.addFile("D:\\B.BAK", 1);
    world.addFile("D:\\B.TMP", 2);
    world.setCurrent('C', "\\");
    RunState run;
    ASSERT_TRUE(saveStartLocation(run, world));
    run.query.rootList.insertFront(new SearchRoot{'D', "\\"}, -1);
    run.query.rootList.insertFront(new SearchRoot{'C', "\\"}, -1);
    run.query.specList.insertFront(new std::string("*.TMP"), -1);
    run.query.specList.insertFront(new std::string("*.BAK"), -1);
    run.query.action = c.byteCount ? Action::kCountBytes : Action::kList;
    resolveRoots(run, world);
    EXPECT_EQ(searchAll(run, world), 0) << c.label;
    std::vector<std::string> listed;
    for (const std::string& call : world.calls) {
      if (call.rfind("list ", 0) == 0) {
        listed.push_back(call);
      }
    }
    // One walk per root, and nothing is opened again after the walks.
    EXPECT_EQ(listed, (std::vector<std::string>{"list C:\\", "list D:\\"})) << c.label;
    EXPECT_EQ(callsAfterTheWalks(world), std::vector<std::string>{}) << c.label;
    EXPECT_EQ(run.progress.matchCount, 2u) << c.label;
    EXPECT_EQ(run.progress.byteTotal, 3u) << c.label;
    if (!c.byteCount) {
      EXPECT_EQ(world.output.find("B.BAK         | D:\\\n"
                                  "B.TMP         | D:\\\n"),
                0u)
          << world.output;
    }
  }
}

TEST_F(SearchAllTest, SearchesBothSpecsUnderOneRootBeforeTheNextOnTheSameDrive) {
  fake.addFile("C:\\A\\X.BAK");
  fake.addFile("C:\\A\\X.TMP");
  fake.addFile("C:\\B\\Y.BAK");
  fake.addFile("C:\\B\\Y.TMP");
  startIn('C', "\\");
  setRoots({{'C', "\\A"}, {'C', "\\B"}});
  setSpecs({"*.BAK", "*.TMP"});
  resolveRoots(state, fake);
  EXPECT_EQ(searchAll(state, fake), 0);
  EXPECT_EQ(fake.output.find("X.BAK         | C:\\A\n"
                             "X.TMP         | C:\\A\n"
                             "Y.BAK         | C:\\B\n"
                             "Y.TMP         | C:\\B\n"),
            0u)
      << fake.output;
  EXPECT_EQ(state.progress.matchCount, 4u);
}

TEST_F(SearchAllTest, TheRestoreIsTheHostsAndOpensNothingByName) {
  fake.addFile("D:\\DATA\\F.X");
  startIn('C', "\\Work\\sub");
  setRoots({{'D', "\\DATA"}, {'C', "\\"}});
  setSpecs({"*.X"});
  resolveRoots(state, fake);
  EXPECT_EQ(searchAll(state, fake), 0);
  EXPECT_EQ(state.progress.matchCount, 1u);
  // The host goes back by what it holds; no name is looked up again.
  EXPECT_EQ(callsAfterTheWalks(fake), std::vector<std::string>{});
  EXPECT_EQ(fake.restoreCount, 1);
  // Nothing the walks did moved where the process stands.
  const std::optional<HostLocation> location = fake.startLocation();
  ASSERT_TRUE(location);
  EXPECT_EQ(location->drive, 2);
  EXPECT_EQ(location->names, (std::vector<std::string>{"Work", "sub"}));
}

TEST_F(SearchAllTest, AStartDirectoryIsFoundByItsStoredNamesNotByItsText) {
  // A start directory whose name holds a "\", beside the lookalike that splitting its text
  // at "\" would reach.
  fake.addFile("C:\\Q\\W\\LOOKALIKE.X");
  FakePlatform::Node& start = fake.addChildNamed(fake.addDirectory("C:\\"), "Q\\W");
  fake.addChildNamed(start, "INSIDE.X", 0);
  fake.setCurrent('C', start);
  ASSERT_TRUE(saveStartLocation(state, fake));
  EXPECT_EQ(state.startLocation.directory, "\\Q\\W");
  EXPECT_EQ(state.startPlace.names, (std::vector<std::string>{"Q\\W"}));
  setRoots({{'C', "\\Q"}});
  setSpecs({"*.X"});
  resolveRoots(state, fake);
  EXPECT_EQ(searchAll(state, fake), 0);
  EXPECT_EQ(state.progress.matchCount, 1u);
  EXPECT_EQ(callsAfterTheWalks(fake), std::vector<std::string>{});
}

TEST_F(SearchAllTest, ReportsAFailedRestore) {
  fake.addFile("C:\\F.X");
  startIn('C', "\\");
  fake.restoreFailure = EntryFailure{"C:\\WORK", "Permission denied"};
  setRoots({{'C', "\\"}});
  setSpecs({"*.X"});
  resolveRoots(state, fake);
  EXPECT_EQ(searchAll(state, fake), -1);
  EXPECT_FALSE(state.progress.entryFailed);
  EXPECT_EQ(state.progress.matchCount, 1u);
  EXPECT_EQ(fake.errors, "vtq: cannot return to C:\\WORK: Permission denied\n");
}

TEST_F(SearchAllTest, ADriveThatDoesNotExistIsReportedAndTheNextRootSearched) {
  struct Case {
    SearchRoot missing;
    const char* message;
  };
  const Case cases[] = {
      {{'D', "\\"}, "\a\n!! Cannot Switch to: [D:\\]!!\n"},
      {{'Q', "\\WORK\\SUB"}, "\a\n!! Cannot Switch to: [Q:\\WORK\\SUB]!!\n"},
      {{'Q', "\\work\\NOpe"}, "\a\n!! Cannot Switch to: [Q:\\WORK\\NOPE]!!\n"},
  };
  for (const Case& c : cases) {
    FakePlatform world;
    world.terminal = false;
    world.addFile("C:\\F.X");
    world.setCurrent('C', "\\");
    RunState run;
    ASSERT_TRUE(saveStartLocation(run, world));
    run.query.rootList.insertFront(new SearchRoot{'C', "\\"}, -1);
    run.query.rootList.insertFront(new SearchRoot(c.missing), -1);
    run.query.specList.insertFront(new std::string("*.X"), -1);
    resolveRoots(run, world);
    EXPECT_EQ(searchAll(run, world), 0) << c.message;
    EXPECT_EQ(world.output.find(c.message), 0u) << world.output;
    EXPECT_NE(world.output.find("F.X", 1), std::string::npos) << world.output;
    EXPECT_EQ(run.progress.matchCount, 1u) << c.message;  // C:\ only, once
    EXPECT_TRUE(run.progress.entryFailed) << c.message;
    EXPECT_EQ(world.directoryReads, 1) << c.message;
  }
}

// A start directory that does not exist is said once, where its walk would begin, and the roots
// after it are searched all the same.
TEST_F(SearchAllTest, AMissingStartDirectoryIsReportedAndTheNextRootSearched) {
  fake.addFile("C:\\GAMES\\A.X");
  fake.addFile("C:\\SRC\\B.X");
  startIn('C', "\\");
  setRoots({{'C', "\\GAMES"}, {'C', "\\NOSUCH"}, {'C', "\\SRC"}});
  setSpecs({"*.X", "*.Y"});
  state.query.action = Action::kRunCommand;  // a walk per spec: still one report
  state.query.commandText = "echo #1";
  resolveRoots(state, fake);
  EXPECT_EQ(searchAll(state, fake), 0);
  const std::string message = "\a\n!! Cannot Switch to: [\\NOSUCH]!!\n";
  const std::size_t at = fake.output.find(message);
  ASSERT_NE(at, std::string::npos) << fake.output;
  EXPECT_EQ(fake.output.find(message, at + 1), std::string::npos) << fake.output;
  EXPECT_EQ(fake.errors, "vtq: cannot enter C:\\NOSUCH: No such file or directory\n");
  ASSERT_EQ(fake.commands.size(), 2u);
  EXPECT_EQ(fake.commands[1].directory, "C:\\SRC");
  EXPECT_TRUE(state.progress.entryFailed);
}

// A range names every letter in it; those with no drive behind them are passed over in silence,
// and the run is no failure for them. A drive of the range that does exist is searched.
TEST_F(SearchAllTest, RangeLettersThatNameNoDrivePassInSilence) {
  fake.addFile("D:\\F.X");
  fake.addFile("F:\\G.X");
  startIn('D', "\\");
  for (const char letter : {'F', 'E', 'D'}) {
    SearchRoot* root = new SearchRoot{letter, "\\"};
    root->fromRange = true;
    state.query.rootList.insertFront(root, -1);
  }
  setSpecs({"*.X"});
  resolveRoots(state, fake);
  EXPECT_EQ(searchAll(state, fake), 0);
  EXPECT_EQ(fake.output.find("Cannot Switch"), std::string::npos) << fake.output;
  EXPECT_EQ(fake.errors, "");
  EXPECT_EQ(state.progress.matchCount, 2u);
  EXPECT_FALSE(state.progress.entryFailed);
}

TEST_F(SearchAllTest, AStoppedSearchOnlyWindsDownTheRemainingWalks) {
  fake.addFile("C:\\A.X");
  fake.addFile("C:\\BAD\\B.X");
  fake.failEntering("C:\\BAD");
  fake.addFile("D:\\D.X");
  startIn('C', "\\");
  setRoots({{'C', "\\"}, {'E', "\\"}, {'D', "\\"}});
  setSpecs({"*.X", "*.Y"});
  resolveRoots(state, fake);
  EXPECT_EQ(searchAll(state, fake), 0);
  EXPECT_EQ(state.progress.matchCount, 1u);
  // Only the root was listed (one walk reads it for both specs); after the stop nothing is opened
  // or listed but drives' roots, and the missing E is not reported again.
  EXPECT_EQ(fake.directoryReads, 1);
  std::vector<std::string> afterStop;
  bool stopped = false;
  for (const std::string& call : fake.calls) {
    stopped = stopped || call == "open C:\\BAD";
    if (stopped && call.rfind("root ", 0) != 0) {
      afterStop.push_back(call);
    }
  }
  EXPECT_EQ(afterStop, (std::vector<std::string>{"open C:\\BAD"}));
  const std::string message = "\a\n!! Cannot Switch to: [BAD]!!\n";
  const std::size_t at = fake.output.find(message);
  ASSERT_NE(at, std::string::npos) << fake.output;
  EXPECT_EQ(fake.output.find("Cannot Switch", at + message.size()), std::string::npos);
  EXPECT_NE(fake.output.find("match(es) found", at), std::string::npos) << fake.output;
  EXPECT_EQ(fake.restoreCount, 1);  // the restore still happens
}

class RunQueryTest : public ::testing::Test {
 protected:
  // Runs the query "*.x" started at C:\ and returns its status.
  int runStarQuery() {
    fake.setCurrent('C', "\\");
    state.reader = joinArguments({"*.x"});
    if (!saveStartLocation(state, fake)) {
      return -1000;
    }
    return runQuery(state, fake);
  }

  void addFiles(int count) {
    for (int i = 0; i < count; ++i) {
      fake.addFile("C:\\F" + std::to_string(100 + i) + ".X", 1);
    }
  }

  FakePlatform fake;
  RunState state;
};

TEST_F(RunQueryTest, ACompletedRunEndsWithZero) {
  addFiles(2);
  fake.keys = {'y'};
  EXPECT_EQ(runStarQuery(), kExitSuccess);
  EXPECT_EQ(state.progress.matchCount, 2u);
  EXPECT_NE(fake.output.find("Gathering files ...\n"), std::string::npos) << fake.output;
  EXPECT_NE(fake.output.find("match(es) found"), std::string::npos) << fake.output;
}

TEST_F(RunQueryTest, DecliningTheScanSearchesNothingAndEndsWithZero) {
  addFiles(2);
  fake.keys = {'n'};
  EXPECT_EQ(runStarQuery(), kExitSuccess);
  EXPECT_EQ(state.progress.matchCount, 0u);
  EXPECT_EQ(fake.directoryReads, 0);
  EXPECT_EQ(fake.output.find("Gathering"), std::string::npos);
}

TEST_F(RunQueryTest, DecliningToContinueEndsWithZero) {
  addFiles(30);
  fake.keys = {'y', 'n'};
  EXPECT_EQ(runStarQuery(), kExitSuccess);
  EXPECT_EQ(state.progress.matchCount, 23u);
  EXPECT_TRUE(state.progress.stopRequested);
}

TEST_F(RunQueryTest, ADirectoryThatCannotBeEnteredEndsWithOneAfterTheSummary) {
  addFiles(1);
  fake.addFile("C:\\SUB\\G.X");
  fake.failEntering("C:\\SUB");
  fake.keys = {'y'};
  EXPECT_EQ(runStarQuery(), kExitFailure);
  const std::size_t message = fake.output.find("!! Cannot Switch to: [SUB]!!");
  ASSERT_NE(message, std::string::npos) << fake.output;
  EXPECT_NE(fake.output.find("match(es) found", message), std::string::npos) << fake.output;
  EXPECT_EQ(state.progress.matchCount, 1u);
  // The walk stops at SUB, and the restore still happens.
  EXPECT_EQ(callsAfterTheWalks(fake), (std::vector<std::string>{"open C:\\SUB"}));
  EXPECT_EQ(fake.restoreCount, 1);
}

TEST_F(RunQueryTest, AFailedRestoreEndsWith255OverEveryOtherStatus) {
  struct Case {
    const char* label;
    bool alsoEntryFailure;
  };
  for (const Case& c : {Case{"restore only", false}, Case{"with entry failure", true}}) {
    FakePlatform world;
    world.addDirectory("C:\\WORK", kDirectory | kHidden);
    if (c.alsoEntryFailure) {
      world.addFile("C:\\SUB\\G.X");
      world.failEntering("C:\\SUB");
    }
    world.setCurrent('C', "\\WORK");
    world.restoreFailure = EntryFailure{"C:\\WORK", "Permission denied"};
    world.keys = {'y'};
    RunState run;
    run.reader = joinArguments({"*.x"});
    ASSERT_TRUE(saveStartLocation(run, world)) << c.label;
    EXPECT_EQ(runQuery(run, world), kExitRestoreFailed) << c.label;
    EXPECT_EQ(run.progress.entryFailed, c.alsoEntryFailure) << c.label;
  }
}

TEST_F(RunQueryTest, ACommandThatCannotStartEndsWithOneAfterTheSummary) {
  addFiles(2);
  fake.commandsStart = false;
  fake.keys = {'y'};
  fake.setCurrent('C', "\\");
  state.reader = joinArguments({"*.x;", "[rm", "#1]"});
  ASSERT_TRUE(saveStartLocation(state, fake));
  EXPECT_EQ(runQuery(state, fake), kExitFailure);
  EXPECT_EQ(state.progress.matchCount, 2u);  // the search goes on past the first
  EXPECT_NE(fake.output.find("match(es) found"), std::string::npos) << fake.output;
}

TEST_F(RunQueryTest, CommandsAreRefusedWhenPathWouldSearchTheFoundFilesDirectory) {
  struct Case {
    std::vector<std::string> words;
    const char* entry;
    const char* error;  // nothing when the query runs
  };
  const Case cases[] = {
      {{"*.x;", "[rm", "#1]"},
       "",
       "vtq: PATH holds an empty entry, which is not an absolute directory: commands run in each "
       "found file's directory, where the program would then be looked for; remove it from PATH "
       "to run commands\n"},
      {{"*.x;", "[rm", "#1]"},
       ".",
       "vtq: PATH holds \".\", which is not an absolute directory: commands run in each found "
       "file's directory, where the program would then be looked for; remove it from PATH to run "
       "commands\n"},
      {{"*.x;", "[ByteCount]"}, "", nullptr},  // nothing is run
      {{"*.x"}, "bin", nullptr},               // nor when listing
  };
  for (const Case& c : cases) {
    FakePlatform world;
    world.addFile("C:\\F.X");
    world.setCurrent('C', "\\");
    world.searchPathEntry = c.entry;
    world.keys = {'y'};
    RunState run;
    run.reader = joinArguments(c.words);
    ASSERT_TRUE(saveStartLocation(run, world));
    const int status = runQuery(run, world);
    if (c.error == nullptr) {
      EXPECT_EQ(status, kExitSuccess) << c.words.back();
      EXPECT_EQ(run.progress.matchCount, 1u) << c.words.back();
      continue;
    }
    EXPECT_EQ(status, kExitFailure) << c.entry;
    EXPECT_EQ(world.errors, c.error) << c.entry;
    EXPECT_EQ(world.output, "\n") << c.entry;  // refused before the plan is echoed
    EXPECT_EQ(world.directoryReads, 0) << c.entry;
    EXPECT_TRUE(world.commands.empty()) << c.entry;
  }
}

TEST(Main, EndsWithOneWhenTheCurrentDirectoryLiesOnNoDrive) {
  FakePlatform fake;  // no drive holds the current directory
  RunState state;
  EXPECT_EQ(main(state, fake, {"*.x"}), kExitFailure);
  EXPECT_NE(fake.output.find("the current directory lies on no drive"), std::string::npos)
      << fake.output;
  EXPECT_EQ(fake.directoryReads, 0);
}

// "." stands for the directory the run started in, on the drive it started on: one whose name
// no typed start directory can hold (blanks, ";", ","), and directories typed below it. The plan
// shows it as any start directory; the walk, the listing and the restore are those of a start
// directory typed in full.
TEST(Main, DotSearchesTheStartDirectoryWhateverItsName) {
  struct Case {
    std::vector<std::string> arguments;
    const char* plan;                 // the "Will search" line, before its erasure
    std::vector<std::string> listed;  // the listing rows
  };
  const Case cases[] = {
      {{".; *.txt"},
       "C:\\WORK\\MY DIR; A,B, ",
       {"in.txt        | C:\\Work\\My Dir; a,b", "deep.txt      | C:\\Work\\My Dir; a,b\\Sub"}},
      {{".,d;", "*.txt"},
       "C:\\WORK\\MY DIR; A,B, D:\\, ",
       {"in.txt        | C:\\Work\\My Dir; a,b", "deep.txt      | C:\\Work\\My Dir; a,b\\Sub",
        "d.txt         | D:\\"}},
      {{".\\sub;*.txt"},
       "C:\\WORK\\MY DIR; A,B\\SUB, ",
       {"deep.txt      | C:\\Work\\My Dir; a,b\\Sub"}},
      {{".\\..;*.txt"},
       "C:\\WORK, ",
       {"work.txt      | C:\\Work", "in.txt        | C:\\Work\\My Dir; a,b",
        "deep.txt      | C:\\Work\\My Dir; a,b\\Sub"}},
  };
  for (const Case& c : cases) {
    const std::string label = c.arguments.front();
    FakePlatform fake;
    fake.terminal = false;
    fake.addFile("C:\\top.txt");
    fake.addFile("C:\\Work\\work.txt");
    fake.addFile("C:\\Work\\My Dir; a,b\\in.txt");
    fake.addFile("C:\\Work\\My Dir; a,b\\Sub\\deep.txt");
    fake.addFile("D:\\d.txt");
    fake.setCurrent('C', "\\Work\\My Dir; a,b");
    fake.keys = {'y'};
    RunState state;
    EXPECT_EQ(main(state, fake, c.arguments), kExitSuccess) << label << "\n" << fake.output;
    EXPECT_NE(fake.output.find(std::string("\nWill search : ") + c.plan + "\b\b \n"),
              std::string::npos)
        << label << "\n"
        << fake.output;
    std::vector<std::string> listed;
    std::size_t at = 0;
    while ((at = fake.output.find(" | ", at)) != std::string::npos) {
      const std::size_t begin = fake.output.rfind('\n', at) + 1;
      const std::size_t end = fake.output.find('\n', at);
      listed.push_back(fake.output.substr(begin, end - begin));
      at = end;
    }
    EXPECT_EQ(listed, c.listed) << label << "\n" << fake.output;
    EXPECT_EQ(callsAfterTheWalks(fake), std::vector<std::string>{}) << label;
  }
}

// The start location is read before the query is parsed: "." on a drive other than C is that
// drive's start directory.
TEST(Main, DotIsOnTheStartDrive) {
  FakePlatform fake;
  fake.terminal = false;
  fake.addFile("C:\\Here\\c.txt");
  fake.addFile("E:\\Here\\e.txt");
  fake.setCurrent('C', "\\Here");
  fake.setCurrent('E', "\\Here");
  fake.keys = {'y'};
  RunState state;
  EXPECT_EQ(main(state, fake, {".;*.txt"}), kExitSuccess);
  EXPECT_NE(fake.output.find("Will search : E:\\HERE, "), std::string::npos) << fake.output;
  EXPECT_NE(fake.output.find("e.txt         | E:\\Here\n"), std::string::npos) << fake.output;
  EXPECT_EQ(fake.output.find("c.txt"), std::string::npos) << fake.output;
}

// "--version" alone prints the version line and nothing else, banner included, and asks nothing.
TEST(Main, TheVersionFormPrintsOnlyTheVersionLine) {
  for (const char* word : {"--version", "--VERSION", " --version "}) {
    FakePlatform fake;
    RunState state;
    EXPECT_EQ(main(state, fake, {word}), kExitSuccess) << word;
    EXPECT_EQ(fake.transcript, std::string("vtq ") + VTQ_VERSION + "\n") << word;
    EXPECT_EQ(fake.directoryReads, 0) << word;
  }
  FakePlatform fake;
  fake.terminal = false;
  fake.addFile("C:\\--VERSION");
  fake.setCurrent('C', "\\");
  fake.keys = {'y'};
  RunState state;
  EXPECT_EQ(main(state, fake, {"--version", "x"}), kExitSuccess);  // a query, as before
  EXPECT_NE(fake.output.find("Looking for : --VERSIONX"), std::string::npos) << fake.output;
}

}  // namespace
}  // namespace vtq
