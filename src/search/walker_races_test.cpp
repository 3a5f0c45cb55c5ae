// The walk over a tree that other processes change while it runs: the fake host changes the tree
// at a chosen call, and the walk must neither stop early nor act in any directory but the one it
// names.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "app/run_state.h"
#include "platform/fake/fake_platform.h"
#include "search/walker.h"

namespace vtq {
namespace {

void addFourDirectories(FakePlatform& world, const char* leftOut = "") {
  world.terminal = false;
  for (const char* directory : {"A", "B", "C", "D"}) {
    if (std::string(directory) != leftOut) {
      world.addFile(std::string("C:\\") + directory + "\\" + directory + ".TXT", 1);
    }
  }
}

void walkFrom(FakePlatform& world, RunState& run, const char* path = "\\",
              const char* spec = "*.TXT") {
  run.progress.currentSpec = spec;
  SearchRoot root;
  root.drive = 'C';
  root.directory = path;
  walkDirectory(run.query, run.progress, world, resolveRoot(world, root, {}).start);
}

// The same walk over the same tree without the directory `leftOut`: what standard output must
// show when that directory changed under the walk.
std::string outputWithout(const char* leftOut) {
  FakePlatform still;
  addFourDirectories(still, leftOut);
  RunState other;
  walkFrom(still, other);
  return still.output;
}

std::vector<std::string> commandsRun(const FakePlatform& world) {
  std::vector<std::string> ran;
  for (const FakePlatform::CommandRun& run : world.commands) {
    ran.push_back(run.line + " in " + run.directory);
  }
  return ran;
}

TEST(WalkerRaces, ADirectoryThatChangedBeforeItsEntryIsPassedByAndTheSearchGoesOn) {
  using Replacement = FakePlatform::Replacement;
  struct Case {
    const char* label;
    void (*change)(FakePlatform&);
    const char* error;
  };
  const Case cases[] = {
      {"removed", [](FakePlatform& f) { f.remove("C:\\C"); },
       "vtq: cannot enter C:\\C: No such file or directory\n"},
      {"moved away", [](FakePlatform& f) { f.move("C:\\C", "C:\\A\\C2"); },
       "vtq: cannot enter C:\\C: No such file or directory\n"},
      {"turned into a file", [](FakePlatform& f) { f.replace("C:\\C", Replacement::kFile); },
       "vtq: cannot enter C:\\C: Not a directory\n"},
      {"swapped for a link", [](FakePlatform& f) { f.replace("C:\\C", Replacement::kLink); },
       "vtq: cannot enter C:\\C: Too many levels of symbolic links\n"},
      {"swapped for another directory",
       [](FakePlatform& f) { f.replace("C:\\C", Replacement::kOtherDirectory); },
       "vtq: cannot enter C:\\C: moved or replaced while it was searched\n"},
      {"its listing failing half-way",
       [](FakePlatform& f) { f.failListing("C:\\C", "No such file or directory"); },
       "vtq: cannot enter C:\\C: No such file or directory\n"},
  };
  for (const Case& c : cases) {
    FakePlatform world;
    addFourDirectories(world);
    world.atCall("open C:\\C", [&world, &c] { c.change(world); });
    RunState run;
    walkFrom(world, run);
    EXPECT_EQ(world.output, outputWithout("C")) << c.label;
    EXPECT_EQ(world.errors, c.error) << c.label;
    EXPECT_EQ(run.progress.matchCount, 3u) << c.label;  // D is still searched
    EXPECT_FALSE(run.progress.stopRequested) << c.label;
    EXPECT_TRUE(run.progress.entryFailed) << c.label;  // the run ends with 1
  }
}

TEST(WalkerRaces, ADirectoryTheUserMayNotEnterIsPassedByInSilence) {
  FakePlatform world;
  addFourDirectories(world);
  world.atCall("open C:\\B", [&world] {
    world.failEntering("C:\\B", "Permission denied", EntryFailureKind::kDenied);
  });
  RunState run;
  walkFrom(world, run);
  EXPECT_EQ(world.output, outputWithout("B"));
  EXPECT_EQ(world.errors, "");
  EXPECT_FALSE(run.progress.entryFailed);
}

TEST(WalkerRaces, AFaultOfTheMachineStillStopsTheSearch) {
  for (const bool whileListing : {false, true}) {
    FakePlatform world;
    addFourDirectories(world);
    world.atCall("open C:\\B", [&world, whileListing] {
      if (whileListing) {
        world.failListing("C:\\B", "Input/output error", EntryFailureKind::kFault);
      } else {
        world.failEntering("C:\\B", "Too many open files");
      }
    });
    RunState run;
    walkFrom(world, run);
    EXPECT_EQ(world.output, "A.TXT         | C:\\A\n\a\n!! Cannot Switch to: [B]!!\n")
        << whileListing;
    EXPECT_EQ(world.errors, whileListing ? "vtq: cannot enter C:\\B: Input/output error\n"
                                         : "vtq: cannot enter C:\\B: Too many open files\n");
    EXPECT_TRUE(run.progress.stopRequested);
    EXPECT_EQ(run.progress.matchCount, 1u);
  }
}

TEST(WalkerRaces, AStartDirectoryThatDoesNotExistIsReportedOnce) {
  FakePlatform world;
  addFourDirectories(world);
  RunState run;
  walkFrom(world, run, "\\nope");
  EXPECT_EQ(world.output, "\a\n!! Cannot Switch to: [\\NOPE]!!\n");
  EXPECT_EQ(world.errors, "vtq: cannot enter C:\\nope: No such file or directory\n");
  EXPECT_FALSE(run.progress.stopRequested);
  EXPECT_TRUE(run.progress.entryFailed);
}

TEST(WalkerRaces, ACommandThatRemovesALaterSiblingLeavesTheRestSearched) {
  FakePlatform world;
  addFourDirectories(world);
  RunState run;
  run.query.action = Action::kRunCommand;
  run.query.commandText = "x #1";
  world.atCall("run x A.TXT", [&world] { world.remove("C:\\C"); });
  walkFrom(world, run);
  EXPECT_EQ(commandsRun(world),
            (std::vector<std::string>{"x A.TXT in C:\\A", "x B.TXT in C:\\B", "x D.TXT in C:\\D"}));
  EXPECT_EQ(world.errors, "vtq: cannot enter C:\\C: No such file or directory\n");
}

// A chain C:\A\L01\...\L`depth` with a file at its bottom, a sibling beside L03 entered after
// the chain, and the four directories' files.
void addDeepChain(FakePlatform& world, int depth) {
  addFourDirectories(world);
  std::string path = "C:\\A";
  for (int level = 1; level <= depth; ++level) {
    path += std::string("\\L") + (level < 10 ? "0" : "") + std::to_string(level);
    if (level == 3) {
      world.addFile(path + "\\Z\\LATE.TXT", 1);  // after L04 in find order
    }
  }
  world.addFile(path + "\\BOTTOM.TXT", 1);
}

// The commands a walk of a chain `depth` deep runs, with `change` made to the tree while the
// command at its bottom runs, after which a file is planted where L03 stood.
std::vector<std::string> commandsOfDeepChange(FakePlatform& world, int depth,
                                              const std::function<void()>& change,
                                              RunState* state = nullptr) {
  addDeepChain(world, depth);
  RunState own;
  RunState& run = state != nullptr ? *state : own;
  run.query.action = Action::kRunCommand;
  run.query.commandText = "x #1";
  world.atCall("run x BOTTOM.TXT", [&world, change] {
    change();
    world.addFile("C:\\A\\L01\\L02\\L03\\Z\\PLANTED.TXT", 1);
  });
  walkFrom(world, run);
  return commandsRun(world);
}

TEST(WalkerRaces, AncestorsMovedDuringACommandAreStillTheDirectoriesTheWalkHolds) {
  // While the command runs deep below, L03 moves elsewhere and another directory with a planted
  // file takes its place: the walk goes on in the L03 it entered, wherever that is now.
  FakePlatform world;
  const std::vector<std::string> ran = commandsOfDeepChange(
      world, 10, [&world] { world.move("C:\\A\\L01\\L02\\L03", "C:\\MOVED"); });
  ASSERT_EQ(ran.size(), 6u) << ::testing::PrintToString(ran);
  EXPECT_EQ(ran[2], "x LATE.TXT in C:\\MOVED\\Z");  // the real one, in its new place
  for (const std::string& line : ran) {
    EXPECT_EQ(line.find("PLANTED"), std::string::npos) << line;
  }
  EXPECT_EQ(world.errors, "");
}

TEST(WalkerRaces, AnAncestorReplacedWhileLetGoIsPassedByAndTheWalkGoesOn) {
  // 21 levels down the walk holds no handle of L02 any more: it must find it again to enter
  // L03's sibling, and finds another directory in its place. That part is passed by; the rest of
  // the tree is searched.
  FakePlatform world;
  RunState run;
  const std::vector<std::string> ran = commandsOfDeepChange(
      world, 20,
      [&world] { world.replace("C:\\A\\L01\\L02", FakePlatform::Replacement::kOtherDirectory); },
      &run);
  EXPECT_EQ(ran,
            (std::vector<std::string>{"x A.TXT in C:\\A",
                                      "x BOTTOM.TXT in C:\\A\\L01\\L02\\L03\\L04\\L05\\L06\\"
                                      "L07\\L08\\L09\\L10\\L11\\L12\\L13\\L14\\L15\\L16\\L17"
                                      "\\L18\\L19\\L20",
                                      "x B.TXT in C:\\B", "x C.TXT in C:\\C", "x D.TXT in C:\\D"}));
  EXPECT_EQ(world.output.find("Cannot Switch"), std::string::npos) << world.output;
  EXPECT_EQ(world.errors,
            "vtq: cannot enter C:\\A\\L01\\L02: moved or replaced while it was searched\n");
  EXPECT_TRUE(run.progress.entryFailed);
  EXPECT_FALSE(run.progress.stopRequested);
}

// A chain C:\A\L01\...\L40 where every level also holds a directory Z (entered after the chain
// goes on below it) with a file of its own, and C:\B after the chain. While the command at the
// bottom runs, the level `lost` is replaced by a directory with planted files. Whatever level
// is lost, everything outside it is still searched, from the nearest level the walk holds or
// can find again, and nothing runs in the replacement.
TEST(WalkerRaces, ALostAncestorAtAnyDepthLeavesEveryOtherPartSearched) {
  constexpr int kDepth = 40;
  for (int lost = 1; lost <= kDepth; ++lost) {
    FakePlatform world;
    world.terminal = false;
    std::vector<std::string> levels = {"C:\\A"};
    for (int level = 1; level <= kDepth; ++level) {
      levels.push_back(levels.back() + "\\L" + (level < 10 ? "0" : "") + std::to_string(level));
      world.addFile(levels.back() + "\\Z\\Z" + std::to_string(level) + ".TXT", 1);
    }
    world.addFile(levels.back() + "\\BOTTOM.TXT", 1);
    world.addFile("C:\\B\\B.TXT", 1);
    const std::string lostPath = levels[static_cast<std::size_t>(lost)];
    world.atCall("run x BOTTOM.TXT", [&world, &lostPath] {
      world.replace(lostPath, FakePlatform::Replacement::kOtherDirectory);
      world.addFile(lostPath + "\\Z\\PLANTED.TXT", 1);
      world.addFile(lostPath + "\\PLANTED.TXT", 1);
    });
    RunState run;
    run.query.action = Action::kRunCommand;
    run.query.commandText = "x #1";
    walkFrom(world, run);
    const std::vector<std::string> ran = commandsRun(world);
    const std::string label = "lost L" + std::to_string(lost);
    for (const std::string& line : ran) {
      EXPECT_EQ(line.find("PLANTED"), std::string::npos) << label << ": " << line;
    }
    // Every level above the lost one still has its Z searched, and so has C:\B.
    for (int level = 1; level < lost; ++level) {
      const std::string expected = "x Z" + std::to_string(level) + ".TXT in " +
                                   levels[static_cast<std::size_t>(level)] + "\\Z";
      EXPECT_NE(std::find(ran.begin(), ran.end(), expected), ran.end())
          << label << ": " << expected;
    }
    EXPECT_EQ(ran.back(), "x B.TXT in C:\\B") << label;
    // The lost level is told when the walk had to find it again, and only then.
    const std::string told =
        "vtq: cannot enter " + lostPath + ": moved or replaced while it was searched\n";
    EXPECT_TRUE(world.errors.empty() || world.errors == told) << label << ": " << world.errors;
    EXPECT_EQ(run.progress.entryFailed, !world.errors.empty()) << label;
    EXPECT_FALSE(run.progress.stopRequested) << label;
  }
}

}  // namespace
}  // namespace vtq
