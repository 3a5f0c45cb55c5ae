#include "search/walker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/run_state.h"
#include "console/prompt.h"
#include "platform/fake/fake_platform.h"

namespace vtq {
namespace {

constexpr std::uint64_t kGiB = 1024ull * 1024 * 1024;

// Where a walk of `path` on drive `drive` begins, opened as a run opens it before the prompt.
WalkStart startOf(FakePlatform& world, char drive = 'C', const std::string& path = "\\") {
  SearchRoot root;
  root.drive = drive;
  root.directory = path;
  return resolveRoot(world, root, {}).start;
}

// The calls to the host that begin with `prefix` ("open ", "list ").
int callsOf(const FakePlatform& world, const std::string& prefix) {
  return static_cast<int>(
      std::count_if(world.calls.begin(), world.calls.end(),
                    [&prefix](const std::string& call) { return call.starts_with(prefix); }));
}

class WalkerTest : public ::testing::Test {
 protected:
  void walk(const std::string& spec, const std::string& start = "\\") {
    state.progress.currentSpec = spec;
    walkDirectory(state.query, state.progress, fake, startOf(fake, 'C', start));
  }

  // The calls made after the last directory listing: what a stopped walk still does.
  std::vector<std::string> callsAfterLastList() const {
    std::vector<std::string> after;
    for (const std::string& call : fake.calls) {
      if (call.rfind("list ", 0) == 0) {
        after.clear();
      } else {
        after.push_back(call);
      }
    }
    return after;
  }

  std::string pausePrompt() const {
    const std::string prompt = promptText("Continue");
    return prompt + promptErasure(prompt.size());
  }

  FakePlatform fake;
  RunState state;
};

std::string numberedName(char prefix, int number, const char* extension) {
  std::string name(1, prefix);
  name += number < 10 ? "0" : "";
  name += std::to_string(number);
  return name + extension;
}

TEST_F(WalkerTest, ListsEachDirectoryOnceAndEntersItsSubdirectoriesByItAfterItsFiles) {
  fake.addFile("C:\\X.BAK");
  fake.addFile("C:\\D1\\Y.BAK");
  fake.addDirectory("C:\\D1\\D2");
  fake.addDirectory("C:\\D1\\D3");
  state.query.action = Action::kRunCommand;
  state.query.commandText = "rm #1";
  walk("*.BAK");
  // No step back by "..": the next subdirectory of D1 is opened by D1's own handle.
  const std::vector<std::string> expected = {
      "root C",       "list C:\\",       "run rm X.BAK",    "open C:\\D1",     "list C:\\D1",
      "run rm Y.BAK", "open C:\\D1\\D2", "list C:\\D1\\D2", "open C:\\D1\\D3", "list C:\\D1\\D3",
  };
  EXPECT_EQ(fake.calls, expected);
  EXPECT_EQ(fake.walks, (std::vector<std::string>{"begin C:\\ * [commands]", "end"}));
  EXPECT_EQ(fake.openHandles(), 0);  // every directory the walk opened is let go
}

TEST_F(WalkerTest, ListsDepthFirstInFindOrder) {
  fake.terminal = false;
  fake.addFile("C:\\ROOT.BAK", 1);
  fake.addFile("C:\\b.bak", 2);
  fake.addFile("C:\\ZED.BAK", 3);
  fake.addFile("C:\\SUB\\S.BAK");
  fake.addFile("C:\\SUB\\INNER\\I.BAK");
  fake.addFile("C:\\alpha\\A.BAK");
  fake.addFile("C:\\SUB\\NOT.TMP");
  walk("*.BAK");
  EXPECT_EQ(fake.output,
            "b.bak         | C:\\\n"
            "ROOT.BAK      | C:\\\n"
            "ZED.BAK       | C:\\\n"
            "A.BAK         | C:\\alpha\n"
            "S.BAK         | C:\\SUB\n"
            "I.BAK         | C:\\SUB\\INNER\n");
  EXPECT_EQ(state.progress.matchCount, 6u);
  EXPECT_EQ(state.progress.byteTotal, 6u);
  EXPECT_FALSE(state.progress.stopRequested);
}

TEST_F(WalkerTest, EntersOnlyPlainDirectoriesAndMatchesNoHiddenOrSystemFile) {
  fake.terminal = false;
  fake.addFile("C:\\PLAIN\\IN.TXT");
  fake.addFile("C:\\OLD.DIR\\IN.TXT");
  fake.addFile("C:\\RO\\IN.TXT");
  fake.addDirectory("C:\\RO", kDirectory | kReadOnly);
  fake.addFile("C:\\HID\\IN.TXT");
  fake.addDirectory("C:\\HID", kDirectory | kHidden);
  fake.addFile("C:\\SYS\\IN.TXT");
  fake.addDirectory("C:\\SYS", kDirectory | kSystem);
  fake.addFile("C:\\ARC\\IN.TXT");
  fake.addDirectory("C:\\ARC", kDirectory | kArchive);
  fake.addFile("C:\\.\\IN.TXT");  // entries named "." and ".." stand for this level and the one up
  fake.addFile("C:\\..\\IN.TXT");
  fake.addFile("C:\\RO.TXT", 0, kReadOnly);
  fake.addFile("C:\\ARC.TXT", 0, kArchive);
  fake.addFile("C:\\ARCRO.TXT", 0, kArchive | kReadOnly);
  fake.addFile("C:\\HID.TXT", 0, kHidden);
  fake.addFile("C:\\SYS.TXT", 0, kSystem);
  walk("*.TXT");
  EXPECT_EQ(fake.output,
            "ARC.TXT       | C:\\\n"
            "ARCRO.TXT     | C:\\\n"
            "RO.TXT        | C:\\\n"
            "IN.TXT        | C:\\OLD.DIR\n"
            "IN.TXT        | C:\\PLAIN\n");
  EXPECT_EQ(state.progress.matchCount, 5u);
  EXPECT_FALSE(state.progress.stopRequested);
}

TEST_F(WalkerTest, StarDotStarNeverCountsADirectory) {
  fake.addFile("C:\\A.TXT", 10);
  fake.addDirectory("C:\\DIR");
  fake.addDirectory("C:\\DIR.X");
  fake.addFile("C:\\DIR\\README", 5);
  walk("*.*");
  EXPECT_EQ(state.progress.matchCount, 2u);
  EXPECT_EQ(state.progress.byteTotal, 15u);
}

TEST_F(WalkerTest, ANameThatReadsAsAnAbsolutePathIsNotEntered) {
  // A host name may begin with "\"; entering it as a path would lead back to C:\A, endlessly.
  fake.addChildNamed(fake.addDirectory("C:\\A"), "\\A");
  fake.addFile("C:\\A\\F.X");
  walk("*.X");
  EXPECT_EQ(state.progress.matchCount, 1u);
  EXPECT_FALSE(state.progress.stopRequested);
}

struct ModeCase {
  const char* label;
  bool listing;
  bool command;
  bool byteCount;
  const char* output;
  std::vector<FakePlatform::CommandRun> commands;
};

TEST_F(WalkerTest, CountsInEveryMode) {
  const ModeCase cases[] = {
      {"listing", true, false, false, "A.BAK         | C:\\\nB.BAK         | C:\\SUB\n", {}},
      {"command",
       false,
       true,
       false,
       "\n[rm A.BAK]\n\n[rm B.BAK]\n",
       {{"rm A.BAK", "C:\\"}, {"rm B.BAK", "C:\\SUB"}}},
      {"byte count", false, true, true, "", {}},
  };
  for (const ModeCase& c : cases) {
    FakePlatform world;
    world.addFile("C:\\A.BAK", 5 * kGiB);
    world.addFile("C:\\SUB\\B.BAK", 5 * kGiB + 1);
    world.addFile("C:\\C.TMP", 7);
    RunState run;
    run.query.action = c.byteCount ? Action::kCountBytes
                       : c.command ? Action::kRunCommand
                                   : Action::kList;
    run.query.commandText = "rm #1";
    run.progress.currentSpec = "*.BAK";
    walkDirectory(run.query, run.progress, world, startOf(world));
    EXPECT_EQ(run.progress.matchCount, 2u) << c.label;
    EXPECT_EQ(run.progress.byteTotal, 10 * kGiB + 1) << c.label;
    EXPECT_EQ(world.output, c.output) << c.label;
    EXPECT_EQ(run.progress.linesSincePrompt, c.listing ? 2u : 0u) << c.label;
    ASSERT_EQ(world.commands.size(), c.commands.size()) << c.label;
    for (std::size_t i = 0; i < c.commands.size(); ++i) {
      EXPECT_EQ(world.commands[i].line, c.commands[i].line) << c.label;
      EXPECT_EQ(world.commands[i].directory, c.commands[i].directory) << c.label;
    }
    EXPECT_TRUE(world.prompts.empty()) << c.label;
  }
}

TEST_F(WalkerTest, PausesAfterThe23rdLineAndGoesOnAfterYes) {
  std::string page1;
  std::string page2;
  for (int i = 1; i <= 30; ++i) {
    const std::string name = numberedName('F', i, ".X");
    fake.addFile("C:\\" + name);
    (i <= 23 ? page1 : page2) += listingLine(name, "C:\\");
  }
  fake.keys = {'y'};
  walk("*.X");
  EXPECT_EQ(fake.transcript, page1 + pausePrompt() + page2);
  EXPECT_EQ(state.progress.matchCount, 30u);
  EXPECT_EQ(state.progress.linesSincePrompt, 7u);
  EXPECT_FALSE(state.progress.stopRequested);
}

TEST_F(WalkerTest, CountsPageLinesAcrossDirectoriesAndWalks) {
  std::string beforePause;
  for (int i = 1; i <= 15; ++i) {
    fake.addFile("C:\\" + numberedName('A', i, ".X"));
    beforePause += listingLine(numberedName('A', i, ".X"), "C:\\");
  }
  for (int i = 16; i <= 20; ++i) {
    fake.addFile("C:\\SUB\\" + numberedName('A', i, ".X"));
    beforePause += listingLine(numberedName('A', i, ".X"), "C:\\SUB");
  }
  std::string afterPause;
  for (int i = 1; i <= 5; ++i) {
    fake.addFile("C:\\" + numberedName('Y', i, ".Y"));
    (i <= 3 ? beforePause : afterPause) += listingLine(numberedName('Y', i, ".Y"), "C:\\");
  }
  fake.keys = {'y'};
  walk("*.X");
  walk("*.Y");
  EXPECT_EQ(fake.transcript, beforePause + pausePrompt() + afterPause);
}

TEST_F(WalkerTest, NoAtThePauseStopsTheWholeSearch) {
  for (int i = 1; i <= 30; ++i) {
    fake.addFile("C:\\A\\" + numberedName('F', i, ".X"));
  }
  fake.addFile("C:\\B\\G.X");
  fake.keys = {'n'};
  walk("*.X");
  EXPECT_EQ(state.progress.matchCount, 23u);
  EXPECT_TRUE(state.progress.stopRequested);
  EXPECT_FALSE(state.progress.entryFailed);  // declining is not a failure
  EXPECT_EQ(fake.output.find("F24.X"), std::string::npos);
  // Nothing more is asked of the host once stopped: B is never opened, and the host's readers
  // are let go at the stop.
  EXPECT_EQ(callsAfterLastList(), std::vector<std::string>{});
  EXPECT_EQ(fake.calls.back(), "list C:\\A");
  EXPECT_EQ(fake.walks, (std::vector<std::string>{"begin C:\\ *", "end"}));

  // A later walk after the stop does nothing at all.
  const WalkStart again = startOf(fake);
  const std::size_t callsBefore = fake.calls.size();
  const std::string outputBefore = fake.output;
  state.progress.currentSpec = "*.*";
  walkDirectory(state.query, state.progress, fake, again);
  EXPECT_EQ(fake.calls.size(), callsBefore);
  EXPECT_EQ(fake.walks.size(), 2u);
  EXPECT_EQ(fake.output, outputBefore);
  EXPECT_EQ(state.progress.matchCount, 23u);
}

TEST_F(WalkerTest, NeverPausesWhenOutputIsNotATerminal) {
  fake.terminal = false;
  for (int i = 1; i <= 50; ++i) {
    fake.addFile("C:\\" + numberedName('F', i, ".X"));
  }
  walk("*.X");
  EXPECT_EQ(state.progress.matchCount, 50u);
  EXPECT_TRUE(fake.prompts.empty());
  EXPECT_NE(fake.output.find("F50.X"), std::string::npos);
  EXPECT_FALSE(state.progress.stopRequested);
}

TEST_F(WalkerTest, ADirectoryThatCannotBeEnteredStopsTheSearch) {
  fake.terminal = false;
  fake.addFile("C:\\A.X", 1);
  fake.addFile("C:\\Z.X", 2);
  fake.addFile("C:\\BAD\\B.X");
  fake.failEntering("C:\\BAD");
  fake.addFile("C:\\CC\\C.X");
  walk("*.X");
  EXPECT_EQ(fake.output,
            "A.X           | C:\\\n"
            "Z.X           | C:\\\n"
            "\a\n!! Cannot Switch to: [BAD]!!\n");
  EXPECT_EQ(state.progress.matchCount, 2u);
  EXPECT_EQ(state.progress.byteTotal, 3u);
  EXPECT_TRUE(state.progress.stopRequested);
  EXPECT_TRUE(state.progress.entryFailed);
}

TEST_F(WalkerTest, AStartDirectoryThatDoesNotExistIsReportedAndIsNoStop) {
  fake.addFile("C:\\A.X");
  walk("*.X", "\\NOPE");
  EXPECT_EQ(fake.output, "\a\n!! Cannot Switch to: [\\NOPE]!!\n");
  EXPECT_EQ(fake.errors, "vtq: cannot enter C:\\NOPE: No such file or directory\n");
  EXPECT_EQ(state.progress.matchCount, 0u);
  EXPECT_TRUE(state.progress.entryFailed);
  EXPECT_FALSE(state.progress.stopRequested);  // the next root is searched
  // No walk is announced for a root that never opened.
  EXPECT_EQ(fake.walks, std::vector<std::string>{});
  EXPECT_EQ(fake.directoryReads, 0);
  EXPECT_EQ(fake.openHandles(), 0);
}

TEST_F(WalkerTest, OpensTheTypedStartDirectoryByItsStoredNamesAndLetsGoOfIt) {
  fake.addFile("C:\\work\\sub\\deeper\\F.X");
  fake.addFile("C:\\work\\G.X");
  fake.terminal = false;
  walk("*.X", "\\WORK\\.\\SUB");
  EXPECT_EQ(fake.output, "F.X           | C:\\work\\sub\\deeper\n");
  const std::vector<std::string> expected = {
      "root C",
      "names C:\\",
      "open C:\\work",
      "names C:\\work",
      "open C:\\work\\sub",
      "list C:\\work\\sub",
      "open C:\\work\\sub\\deeper",
      "list C:\\work\\sub\\deeper",
  };
  EXPECT_EQ(fake.calls, expected);
  EXPECT_EQ(fake.walks, (std::vector<std::string>{"begin C:\\work\\sub *", "end"}));
  // The walk changes no current directory: it only held handles, and has let go of them all.
  EXPECT_EQ(fake.openHandles(), 0);
  EXPECT_EQ(fake.startLocation()->names, std::vector<std::string>{});
}

TEST_F(WalkerTest, ShowsTheWholeDirectoryWhateverItsLength) {
  const std::string longName(200, 'd');
  fake.addFile("C:\\" + longName + "\\" + longName + "\\F.X");
  walk("*.X");
  EXPECT_EQ(fake.output, "F.X           | C:\\" + longName + "\\" + longName + "\n");
}

TEST_F(WalkerTest, MasksControlCharactersOnlyOnATerminal) {
  struct Case {
    bool terminal;
    const char* output;
  };
  const Case cases[] = {
      {true,
       "bad?[2J.txt   | C:\\d?ir\n"
       "\a\n!! Cannot Switch to: [n?o]!!\n"},
      {false,
       "bad\x1b[2J.txt   | C:\\d\air\n"
       "\a\n!! Cannot Switch to: [n\x7fo]!!\n"},
  };
  for (const Case& c : cases) {
    FakePlatform world;
    world.terminal = c.terminal;
    world.addFile("C:\\d\air\\bad\x1b[2J.txt");
    world.addFile("C:\\n\x7fo\\x.txt");
    world.failEntering("C:\\n\x7fo");
    RunState run;
    run.progress.currentSpec = "*.TXT";
    walkDirectory(run.query, run.progress, world, startOf(world));
    EXPECT_EQ(world.output, c.output) << "terminal " << c.terminal;
  }
}

TEST_F(WalkerTest, HoldsAFewHandlesHoweverDeepAndClimbsBackToEveryBranch) {
  // A chain of kDepth directories named A, each holding F.X and, beside the next A, a branch B
  // holding G.X. The walk goes down the whole chain first (A before B), then climbs back, and
  // must find each level's B again from the levels it let go of on the way down.
  constexpr int kDepth = 300;
  fake.terminal = false;
  std::vector<std::string> levels;  // the full path of every level of the chain
  std::string path = "C:";
  for (int level = 1; level <= kDepth; ++level) {
    path += "\\A";
    levels.push_back(path);
    fake.addFile(path + "\\F.X", 1);
    if (level < kDepth) {
      fake.addFile(path + "\\B\\G.X", 2);
    }
  }
  std::string expected;
  for (const std::string& level : levels) {
    expected += listingLine("F.X", level);
  }
  for (int level = kDepth - 1; level >= 1; --level) {
    expected += listingLine("G.X", levels[level - 1] + "\\B");
  }
  walk("*.X");
  EXPECT_EQ(fake.output, expected);
  EXPECT_EQ(state.progress.matchCount, 2u * kDepth - 1);
  EXPECT_EQ(state.progress.byteTotal, 3u * kDepth - 2);
  EXPECT_FALSE(state.progress.stopRequested);
  EXPECT_FALSE(state.progress.entryFailed);
  EXPECT_TRUE(fake.errors.empty()) << fake.errors;
  EXPECT_LE(fake.mostOpenHandles(), 40);
  EXPECT_EQ(fake.openHandles(), 0);
  // Each directory is listed once; the levels let go of are opened again a bounded number of
  // times, not once per level below them.
  const int directories = 2 * kDepth - 1;
  EXPECT_EQ(fake.directoryReads, directories + 1);
  EXPECT_LE(callsOf(fake, "open "), 2 * directories);
}

// Drive C with matches of *.A, *.B and *.C spread over three levels (25, 20 and 15 of them, so
// that pauses fall in the first spec's live walk and inside the later specs' parts), passed-by
// directories and files, and drive D with a few more.
void buildThreeSpecTree(FakePlatform& world) {
  auto files = [&](const std::string& directory, const char* extension, int count) {
    for (int i = 1; i <= count; ++i) {
      world.addFile(directory + "\\" + numberedName(extension[1], i, extension), i);
    }
  };
  files("C:", ".A", 5);
  files("C:", ".B", 3);
  files("C:", ".C", 2);
  files("C:\\SUB1", ".A", 12);
  files("C:\\SUB1", ".B", 10);
  files("C:\\SUB1\\DEEP", ".C", 4);
  files("C:\\SUB1\\DEEP", ".A", 8);
  files("C:\\SUB2", ".B", 7);
  files("C:\\SUB2", ".C", 9);
  files("C:\\RO", ".A", 3);
  world.addDirectory("C:\\RO", kDirectory | kReadOnly);
  files("C:\\HID", ".B", 3);
  world.addDirectory("C:\\HID", kDirectory | kHidden);
  world.addFile("C:\\SECRET.C", 1, kHidden);
  files("D:", ".C", 4);
  files("D:\\W", ".A", 3);
}

// The walks one per (root, spec) pair, in list order: what reading each tree once must match.
void walkEveryPair(RunState& run, FakePlatform& world, const std::vector<SearchRoot>& roots,
                   const std::vector<std::string>& specs) {
  for (const SearchRoot& root : roots) {
    const WalkStart start = startOf(world, root.drive, root.directory);
    for (const std::string& spec : specs) {
      run.progress.currentSpec = spec;
      walkDirectory(run.query, run.progress, world, start);
    }
  }
}

void searchEveryRoot(RunState& run, FakePlatform& world, const std::vector<SearchRoot>& roots,
                     const std::vector<std::string>& specs) {
  for (auto it = specs.rbegin(); it != specs.rend(); ++it) {
    run.query.specList.insertFront(new std::string(*it), -1);
  }
  for (const SearchRoot& root : roots) {
    searchTree(run.query, run.progress, world, startOf(world, root.drive, root.directory));
  }
}

TEST(WalkerOneReadForSeveralSpecs, ShowsAndCountsExactlyWhatAWalkPerSpecWould) {
  struct Case {
    const char* label;
    bool terminal;
    bool byteCount;
    std::deque<int> keys;
    const char* unenterable;  // a directory that cannot be entered, or none
  };
  const Case cases[] = {
      {"terminal, yes at every pause", true, false, {'y', 'y', 'y', 'y'}, nullptr},
      {"no in the first spec's walk", true, false, {'n'}, nullptr},
      {"no inside a later spec", true, false, {'y', 'n'}, nullptr},
      {"no on the second root", true, false, {'y', 'y', 'n'}, nullptr},
      {"listing to a file", false, false, {}, nullptr},
      {"byte count", false, true, {}, nullptr},
      {"unenterable directory", false, false, {}, "C:\\SUB2"},
      {"unenterable deep directory, terminal", true, false, {'y', 'y'}, "C:\\SUB1\\DEEP"},
      {"unenterable directory, byte count", false, true, {}, "C:\\SUB2"},
  };
  const std::vector<SearchRoot> roots = {{'C', "\\"}, {'D', "\\"}};
  const std::vector<std::string> specs = {"*.A", "*.B", "*.C"};
  for (const Case& c : cases) {
    FakePlatform once;
    FakePlatform perPair;
    RunState onceRun;
    RunState perPairRun;
    for (auto [world, run] : {std::pair{&once, &onceRun}, std::pair{&perPair, &perPairRun}}) {
      buildThreeSpecTree(*world);
      world->terminal = c.terminal;
      world->keys = c.keys;
      if (c.unenterable != nullptr) {
        world->failEntering(c.unenterable);
      }
      run->query.action = c.byteCount ? Action::kCountBytes : Action::kList;
    }
    searchEveryRoot(onceRun, once, roots, specs);
    walkEveryPair(perPairRun, perPair, roots, specs);
    EXPECT_EQ(once.transcript, perPair.transcript) << c.label;
    EXPECT_EQ(onceRun.progress.matchCount, perPairRun.progress.matchCount) << c.label;
    EXPECT_EQ(onceRun.progress.byteTotal, perPairRun.progress.byteTotal) << c.label;
    EXPECT_EQ(onceRun.progress.linesSincePrompt, perPairRun.progress.linesSincePrompt) << c.label;
    EXPECT_EQ(onceRun.progress.stopRequested, perPairRun.progress.stopRequested) << c.label;
    EXPECT_EQ(onceRun.progress.entryFailed, perPairRun.progress.entryFailed) << c.label;
    EXPECT_EQ(once.keys.size(), perPair.keys.size()) << c.label;  // the same pauses answered
    if (!perPairRun.progress.stopRequested) {
      // Every directory is opened and listed once instead of once per spec.
      EXPECT_EQ(callsOf(once, "open ") * 3, callsOf(perPair, "open ")) << c.label;
      EXPECT_EQ(once.directoryReads * 3, perPair.directoryReads) << c.label;
      EXPECT_EQ(callsOf(once, "list "), once.directoryReads) << c.label;
    }
    EXPECT_EQ(once.openHandles(), 0) << c.label;
    EXPECT_EQ(perPair.openHandles(), 0) << c.label;
  }
}

TEST(WalkerOneReadForSeveralSpecs, ListsMatchesSpecBySpecUnderEachRoot) {
  FakePlatform world;
  world.terminal = false;
  world.addFile("C:\\X.B", 1);
  world.addFile("C:\\SUB\\Y.A", 2);
  world.addFile("C:\\SUB\\Y.B", 4);
  world.addFile("C:\\Z.A", 8);
  RunState run;
  searchEveryRoot(run, world, {{'C', "\\"}}, {"*.A", "*.B"});
  EXPECT_EQ(world.output,
            "Z.A           | C:\\\n"
            "Y.A           | C:\\SUB\n"
            "X.B           | C:\\\n"
            "Y.B           | C:\\SUB\n");
  EXPECT_EQ(run.progress.matchCount, 4u);
  EXPECT_EQ(run.progress.byteTotal, 15u);
  EXPECT_EQ(run.progress.currentSpec, "*.B");
  const std::vector<std::string> expected = {"root C", "list C:\\", "open C:\\SUB", "list C:\\SUB"};
  EXPECT_EQ(world.calls, expected);
  EXPECT_EQ(world.walks, (std::vector<std::string>{"begin C:\\ * *", "end"}));
}

TEST(WalkerOneReadForSeveralSpecs, CommandsKeepALiveWalkPerSpec) {
  FakePlatform world;
  world.addFile("C:\\X.B");
  world.addFile("C:\\SUB\\Y.A");
  RunState run;
  run.query.action = Action::kRunCommand;
  run.query.commandText = "rm #1";
  searchEveryRoot(run, world, {{'C', "\\"}}, {"*.A", "*.B"});
  ASSERT_EQ(world.commands.size(), 2u);
  EXPECT_EQ(world.commands[0].line, "rm Y.A");
  EXPECT_EQ(world.commands[0].directory, "C:\\SUB");
  EXPECT_EQ(world.commands[1].line, "rm X.B");
  EXPECT_EQ(world.commands[1].directory, "C:\\");
  EXPECT_EQ(std::count(world.calls.begin(), world.calls.end(), "list C:\\SUB"), 2);
  EXPECT_EQ(world.walks, (std::vector<std::string>{"begin C:\\ * [commands]", "end",
                                                   "begin C:\\ * [commands]", "end"}));
}

TEST(WalkerBatchCommands, OneCommandPerDirectoryPerSpecBeforeItsSubdirectories) {
  FakePlatform world;
  world.addFile("C:\\W\\B.X", 2);
  world.addFile("C:\\W\\A.X", 1);
  world.addFile("C:\\W\\C.Y", 4);
  world.addFile("C:\\W\\S1\\D.X", 8);
  world.addFile("C:\\W\\S1\\T\\E.X", 16);
  world.addDirectory("C:\\W\\S2");  // no match: no command
  world.addFile("C:\\W\\S3\\F.Y", 32);
  world.addFile("C:\\W\\S3\\G.Z", 64);
  RunState run;
  run.query.action = Action::kRunCommand;
  run.query.commandText = "rm #*";
  searchEveryRoot(run, world, {{'C', "\\W"}}, {"*.X", "*.Y"});
  // Each command runs once its directory is listed, before any of its subdirectories is opened.
  const std::vector<std::string> expected = {
      "root C",
      "names C:\\",
      "open C:\\W",
      "list C:\\W",
      "run rm A.X B.X",
      "open C:\\W\\S1",
      "list C:\\W\\S1",
      "run rm D.X",
      "open C:\\W\\S1\\T",
      "list C:\\W\\S1\\T",
      "run rm E.X",
      "open C:\\W\\S2",
      "list C:\\W\\S2",
      "open C:\\W\\S3",
      "list C:\\W\\S3",
      "list C:\\W",  // the same start directory, held for the second spec
      "run rm C.Y",
      "open C:\\W\\S1",
      "list C:\\W\\S1",
      "open C:\\W\\S1\\T",
      "list C:\\W\\S1\\T",
      "open C:\\W\\S2",
      "list C:\\W\\S2",
      "open C:\\W\\S3",
      "list C:\\W\\S3",
      "run rm F.Y",
  };
  EXPECT_EQ(world.calls, expected);
  ASSERT_EQ(world.commands.size(), 5u);
  EXPECT_EQ(world.commands[0].directory, "C:\\W");
  EXPECT_EQ(world.commands[2].directory, "C:\\W\\S1\\T");
  EXPECT_EQ(world.output, "\n[rm A.X B.X]\n\n[rm D.X]\n\n[rm E.X]\n\n[rm C.Y]\n\n[rm F.Y]\n");
  EXPECT_EQ(run.progress.matchCount, 6u);
  EXPECT_EQ(run.progress.byteTotal, 63u);
}

TEST(WalkerBatchCommands, ALostOutputStopsTheWalk) {
  FakePlatform world;
  world.addFile("C:\\A.X");
  world.addFile("C:\\SUB\\B.X");
  world.outputLimit = 0;
  RunState run;
  run.query.action = Action::kRunCommand;
  run.query.commandText = "rm #*";
  run.progress.currentSpec = "*.X";
  walkDirectory(run.query, run.progress, world, startOf(world));
  EXPECT_TRUE(run.progress.stopRequested);
  EXPECT_TRUE(world.commands.empty());
  EXPECT_EQ(world.calls, (std::vector<std::string>{"root C", "list C:\\", "run rm A.X"}));
  EXPECT_EQ(world.walks, (std::vector<std::string>{"begin C:\\ * [commands]", "end"}));
}

TEST(WalkerOneReadForSeveralSpecs, TakesEachSpecOnceHoweverMany) {
  constexpr std::size_t kSpecs = 3000;
  for (const bool commands : {false, true}) {  // one read of the tree, or a live walk per spec
    FakePlatform world;
    world.addFile("C:\\SUB\\F.X", 1);
    RunState run;
    run.query.action = commands ? Action::kRunCommand : Action::kList;
    run.query.commandText = "echo #1";
    std::vector<std::string> specs(kSpecs, "*.Y");
    specs.back() = "*.X";
    searchEveryRoot(run, world, {{'C', "\\"}}, specs);
    EXPECT_EQ(run.progress.matchCount, 1u) << "commands " << commands;
    // A walk by position would take kSpecs * (kSpecs + 1) / 2 steps.
    EXPECT_LE(run.query.specList.steps(), kSpecs + 2) << "commands " << commands;
  }
}

TEST(ListingLine, ATerminalGetsNamesPaddedByColumnsAPipeByCharacters) {
  // One spec walked live, and a second whose matches are kept and listed after it.
  const char* const wide = "\xE6\x97\xA5\xE6\x9C\xAC.txt";  // 日本.txt: 6 characters, 8 columns
  const char* const emoji = "\xF0\x9F\x98\x80.png";         // 5 characters, 6 columns
  for (const bool terminal : {true, false}) {
    FakePlatform world;
    world.terminal = terminal;
    world.addFile(std::string("C:\\") + wide);
    world.addFile(std::string("C:\\SUB\\") + emoji);
    world.addFile("C:\\SUB\\OLD.TXT");
    RunState run;
    searchEveryRoot(run, world, {{'C', "\\"}}, {"*.TXT", "*.PNG"});
    const NameMeasure measure = terminal ? NameMeasure::kColumns : NameMeasure::kCharacters;
    EXPECT_EQ(world.output, listingLine(wide, "C:\\", measure) +
                                listingLine("OLD.TXT", "C:\\SUB", measure) +
                                listingLine(emoji, "C:\\SUB", measure))
        << "terminal " << terminal;
  }
  EXPECT_EQ(listingLine(wide, "C:\\"), std::string(wide) + "        | C:\\\n");
}

// When the process may open no more, the walk keeps fewer handles, down to the start directory
// and the level it stands in, and still finds everything: however deep, and with the re-opening
// that climbing back then takes.
TEST(WalkerHandles, AWalkShortOfHandlesKeepsFewerAndFindsEveryMatch) {
  for (const int limit : {3, 4, 6, 40}) {
    FakePlatform world;
    world.terminal = false;
    std::string path = "C:\\T";
    for (int level = 0; level < 60; ++level) {
      path += "\\D" + std::to_string(level);
      world.addFile(path + "\\F" + std::to_string(level) + ".X", 1);
      world.addFile(path + "\\S\\G" + std::to_string(level) + ".X", 1);  // after the chain
    }
    world.handleLimit = limit;
    RunState run;
    run.query.action = Action::kCountBytes;
    run.progress.currentSpec = "*.X";
    SearchRoot root;
    root.drive = 'C';
    walkDirectory(run.query, run.progress, world, resolveRoot(world, root, {}).start);
    EXPECT_EQ(run.progress.matchCount, 120u) << limit;
    EXPECT_FALSE(run.progress.entryFailed) << limit << world.errors;
    EXPECT_LE(world.mostOpenHandles(), limit) << limit;
  }
  // Below what one level needs, the reason is said and the search stops.
  FakePlatform world;
  world.terminal = false;
  world.addFile("C:\\A\\B\\F.X");
  world.handleLimit = 1;
  RunState run;
  run.progress.currentSpec = "*.X";
  SearchRoot root;
  root.drive = 'C';
  walkDirectory(run.query, run.progress, world, resolveRoot(world, root, {}).start);
  EXPECT_EQ(world.errors, "vtq: cannot enter C:\\A: Too many open files\n");
  EXPECT_TRUE(run.progress.stopRequested);
}

}  // namespace
}  // namespace vtq
