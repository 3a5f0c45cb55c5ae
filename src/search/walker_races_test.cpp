// The walk over a tree that other processes change while it runs: the fake host changes the tree
// at a chosen call, and the walk must neither stop early nor act in any directory but the one it
// names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/run_state.h"
#include "platform/fake/fake_platform.h"
#include "search/walker.h"

namespace vtq {
namespace {

class WalkerRaceTest : public ::testing::Test {
 protected:
  WalkerRaceTest() {
    fake.terminal = false;
    for (const char* directory : {"A", "B", "C", "D"}) {
      fake.addFile(std::string("C:\\") + directory + "\\" + directory + ".TXT", 1);
    }
    fake.setCurrent('C', "\\");
  }

  void walk(const char* spec = "*.TXT") {
    state.progress.currentSpec = spec;
    walkDirectory(state.query, state.progress, fake, "\\");
  }

  // The same walk over the same tree with the change made before it begins: what standard
  // output must show.
  std::string outputWithout(const char* removed) {
    FakePlatform still;
    still.terminal = false;
    for (const char* directory : {"A", "B", "C", "D"}) {
      if (std::string(directory) != removed) {
        still.addFile(std::string("C:\\") + directory + "\\" + directory + ".TXT", 1);
      }
    }
    still.setCurrent('C', "\\");
    RunState other;
    other.progress.currentSpec = "*.TXT";
    walkDirectory(other.query, other.progress, still, "\\");
    return still.output;
  }

  FakePlatform fake;
  RunState state;
};

TEST_F(WalkerRaceTest, ADirectoryThatChangedBeforeItsEntryIsPassedByAndTheSearchGoesOn) {
  struct Case {
    const char* label;
    void (*change)(FakePlatform&);
    const char* error;
  };
  const Case cases[] = {
      {"removed", [](FakePlatform& f) { f.remove("C:\\C"); },
       "vtq: cannot enter C:\\C: No such file or directory\n"},
      {"turned into a file",
       [](FakePlatform& f) {
         f.remove("C:\\C");
         f.addFile("C:\\C");
       },
       "vtq: cannot enter C:\\C: Not a directory\n"},
      {"swapped for a link",
       [](FakePlatform& f) {
         f.failEntering("C:\\C", "Too many levels of symbolic links",
                        EntryFailureKind::kTreeChanged);
       },
       "vtq: cannot enter C:\\C: Too many levels of symbolic links\n"},
      {"swapped for another directory",
       [](FakePlatform& f) {
         f.failEntering("C:\\C", "moved or replaced while it was searched",
                        EntryFailureKind::kTreeChanged);
       },
       "vtq: cannot enter C:\\C: moved or replaced while it was searched\n"},
  };
  for (const Case& c : cases) {
    FakePlatform world;
    world.terminal = false;
    for (const char* directory : {"A", "B", "C", "D"}) {
      world.addFile(std::string("C:\\") + directory + "\\" + directory + ".TXT", 1);
    }
    world.setCurrent('C', "\\");
    world.atCall("cd C", [&world, &c] { c.change(world); });
    RunState run;
    run.progress.currentSpec = "*.TXT";
    walkDirectory(run.query, run.progress, world, "\\");
    EXPECT_EQ(world.output, outputWithout("C")) << c.label;
    EXPECT_EQ(world.errors, c.error) << c.label;
    EXPECT_EQ(run.progress.matchCount, 3u) << c.label;  // D is still searched
    EXPECT_FALSE(run.progress.stopRequested) << c.label;
    EXPECT_TRUE(run.progress.entryFailed) << c.label;  // the run ends with 1
  }
}

TEST_F(WalkerRaceTest, ADirectoryTheUserMayNotEnterIsPassedByInSilence) {
  fake.atCall("cd B", [this] {
    fake.failEntering("C:\\B", "Permission denied", EntryFailureKind::kDenied);
  });
  walk();
  EXPECT_EQ(fake.output, outputWithout("B"));
  EXPECT_EQ(fake.errors, "");
  EXPECT_FALSE(state.progress.entryFailed);
}

TEST_F(WalkerRaceTest, AFaultOfTheMachineStillStopsTheSearch) {
  fake.atCall("cd B", [this] { fake.failEntering("C:\\B", "Too many open files"); });
  walk();
  EXPECT_NE(fake.output.find("\a\n!! Cannot Switch to: [B]!!\n"), std::string::npos) << fake.output;
  EXPECT_EQ(fake.errors, "vtq: cannot enter C:\\B: Too many open files\n");
  EXPECT_TRUE(state.progress.stopRequested);
  EXPECT_EQ(state.progress.matchCount, 1u);
}

TEST_F(WalkerRaceTest, AStartDirectoryThatDoesNotExistStillStopsTheSearch) {
  state.progress.currentSpec = "*.TXT";
  walkDirectory(state.query, state.progress, fake, "\\NOPE");
  EXPECT_EQ(fake.output, "\a\n!! Cannot Switch to: [\\NOPE]!!\n");
  EXPECT_TRUE(state.progress.stopRequested);
}

TEST_F(WalkerRaceTest, ACommandThatRemovesALaterSiblingLeavesTheRestSearched) {
  state.query.action = Action::kRunCommand;
  state.query.commandText = "x #1";
  fake.atCall("run x A.TXT", [this] { fake.remove("C:\\C"); });
  walk();
  std::vector<std::string> ran;
  for (const FakePlatform::CommandRun& run : fake.commands) {
    ran.push_back(run.line + " in " + run.directory);
  }
  EXPECT_EQ(ran,
            (std::vector<std::string>{"x A.TXT in C:\\A", "x B.TXT in C:\\B", "x D.TXT in C:\\D"}));
  EXPECT_EQ(fake.errors, "vtq: cannot enter C:\\C: No such file or directory\n");
}

TEST_F(WalkerRaceTest, AnAncestorLostDuringACommandEndsThatWalkAndNothingRunsElsewhere) {
  fake.addFile("C:\\A\\DEEP\\ER\\E.TXT", 1);
  fake.addFile("C:\\A\\DEEP\\LATER.TXT", 1);  // in the lost ancestor: never reached again
  state.query.action = Action::kRunCommand;
  state.query.commandText = "x #1";
  fake.atCall("run x E.TXT", [this] { fake.loseParentOf("C:\\A\\DEEP\\ER"); });
  walk();
  std::vector<std::string> ran;
  for (const FakePlatform::CommandRun& run : fake.commands) {
    ran.push_back(run.line + " in " + run.directory);
  }
  // DEEP's own file ran before ER was entered; after the loss nothing more of this walk runs.
  EXPECT_EQ(ran, (std::vector<std::string>{"x A.TXT in C:\\A", "x LATER.TXT in C:\\A\\DEEP",
                                           "x E.TXT in C:\\A\\DEEP\\ER"}));
  EXPECT_NE(fake.output.find("\a\n!! Cannot Switch to: [DEEP]!!\n"), std::string::npos)
      << fake.output;
  EXPECT_EQ(fake.errors, "vtq: cannot enter C:\\A\\DEEP: No such file or directory\n");
  EXPECT_TRUE(state.progress.entryFailed);
  EXPECT_FALSE(state.progress.stopRequested);  // the other roots' walks still run
}

}  // namespace
}  // namespace vtq
