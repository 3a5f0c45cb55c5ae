// A run whose standard output fails, and the reasons a run gives on standard error.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/run.h"
#include "platform/fake/fake_platform.h"

namespace vtq {
namespace {

constexpr const char* kFullDisk = "vtq: write error: No space left on device\n";

// A world of `files` matches F100.X ... under C:\WORK\SUB, and an empty C:\WORK\TAIL walked
// after it, started at C:\WORK.
void build(FakePlatform& world, int files) {
  for (int i = 0; i < files; ++i) {
    world.addFile("C:\\WORK\\SUB\\F" + std::to_string(100 + i) + ".X", 1);
  }
  world.addDirectory("C:\\WORK\\TAIL");
  world.setCurrent('C', "\\WORK");
  world.terminal = false;
  world.keys = {'y'};
}

// Whether the run ended by re-opening its start directory C:\WORK from the drive's root.
bool endsWithTheRestore(const FakePlatform& world) {
  return world.restoreCount == 1;
}

// Where the `n`th (0-based) occurrence of `needle` begins in `text`.
std::size_t nthPosition(const std::string& text, const std::string& needle, int n) {
  std::size_t at = text.find(needle);
  for (int i = 0; i < n && at != std::string::npos; ++i) {
    at = text.find(needle, at + 1);
  }
  return at;
}

TEST(OutputFailure, StopsTheListingAtOnceRestoresAndEndsWithOne) {
  FakePlatform whole;
  build(whole, 40);
  RunState wholeState;
  ASSERT_EQ(main(wholeState, whole, {"*.x"}), kExitSuccess);
  ASSERT_EQ(whole.errors, "");
  const std::size_t summary = whole.output.find("*- 40 match(es)");
  ASSERT_NE(summary, std::string::npos) << whole.output;

  struct Case {
    const char* label;
    std::size_t limit;      // bytes standard output takes
    std::uint64_t counted;  // matches counted before the walk stopped
    int directories;        // directories listed before it stopped (4 in the whole walk)
  };
  const Case cases[] = {
      {"before the prompt", 0, 0, 0},
      {"in the 1st line", nthPosition(whole.output, "F1", 0) + 3, 1, 3},
      {"in the 17th line", nthPosition(whole.output, "F1", 16) + 3, 17, 3},
      {"in the summary", summary + 3, 40, 4},
  };
  for (const Case& c : cases) {
    FakePlatform world;
    build(world, 40);
    world.outputLimit = c.limit;
    RunState state;
    EXPECT_EQ(main(state, world, {"*.x"}), kExitFailure) << c.label;
    EXPECT_EQ(world.errors, kFullDisk) << c.label;
    EXPECT_EQ(world.output, whole.output.substr(0, c.limit)) << c.label;
    EXPECT_EQ(state.progress.matchCount, c.counted) << c.label;
    EXPECT_EQ(world.directoryReads, c.directories) << c.label;
    if (c.directories == 0) {
      // Nothing was searched, so nothing is restored either.
      EXPECT_EQ(world.calls, (std::vector<std::string>{"location", "current", "root C"}))
          << c.label;
      EXPECT_EQ(world.restoreCount, 0) << c.label;
    } else {
      EXPECT_TRUE(endsWithTheRestore(world)) << c.label;
    }
  }
}

TEST(OutputFailure, RunsNoFurtherCommand) {
  FakePlatform whole;
  build(whole, 5);
  RunState wholeState;
  ASSERT_EQ(main(wholeState, whole, {"*.x; [rm #1]"}), kExitSuccess);
  FakePlatform world;
  build(world, 5);
  world.outputLimit = nthPosition(whole.output, "[rm F", 2) + 2;  // within the third line shown
  RunState state;
  EXPECT_EQ(main(state, world, {"*.x; [rm #1]"}), kExitFailure);
  EXPECT_EQ(world.errors, kFullDisk);
  ASSERT_EQ(world.commands.size(), 2u);
  EXPECT_EQ(world.commands.back().line, "rm F101.X");
  EXPECT_EQ(world.commands.back().directory, "C:\\WORK\\SUB");  // the match's, by handle
  EXPECT_EQ(state.progress.matchCount, 3u);
  EXPECT_TRUE(endsWithTheRestore(world));
}

TEST(OutputFailure, AFailedRestoreStillEndsWith255) {
  // The start directory cannot be entered again once the walk has left it.
  const auto start = [](FakePlatform& world) {
    world.addDirectory("C:\\WORK", kDirectory | kHidden);
    world.addFile("C:\\F.X");
    world.setCurrent('C', "\\WORK");
    world.restoreFailure = EntryFailure{"C:\\WORK", "Permission denied"};
    world.terminal = false;
    world.keys = {'y'};
  };
  FakePlatform whole;
  start(whole);
  RunState wholeState;
  ASSERT_EQ(main(wholeState, whole, {"c:\\;*.x"}), kExitRestoreFailed);
  FakePlatform world;
  start(world);
  world.outputLimit = whole.output.find("F.X ") + 1;
  RunState state;
  EXPECT_EQ(main(state, world, {"c:\\;*.x"}), kExitRestoreFailed);
  EXPECT_EQ(world.errors,
            std::string("vtq: cannot return to C:\\WORK: Permission denied\n") + kFullDisk);
}

TEST(OutputFailure, HelpAndUsageFailToo) {
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{}, std::vector<std::string>{"help"}}) {
    FakePlatform world;
    world.setCurrent('C', "\\");
    world.keys = {'n'};
    world.outputLimit = 10;
    world.writeFailureReason = "Broken pipe";
    RunState state;
    EXPECT_EQ(main(state, world, arguments), kExitFailure) << arguments.size();
    EXPECT_EQ(world.errors, "vtq: write error: Broken pipe\n") << arguments.size();
  }
}

TEST(EntryFailure, NamesTheHostPathAndTheReasonOnStandardError) {
  struct Case {
    const char* label;
    const char* query;
    const char* failing;  // directory made to fail, or nullptr
    const char* reason;
    const char* errors;
  };
  const Case cases[] = {
      {"a subdirectory", "*.x", "C:\\WORK\\SUB", "Too many open files",
       "vtq: cannot enter C:\\WORK\\SUB: Too many open files\n"},
      {"a missing start", "c:\\nope;*.x", nullptr, "",
       "vtq: cannot enter C:\\nope: No such file or directory\n"},
      {"a name with controls", "*.x", "C:\\WORK\\E\x1b[2J\xC2\x9B", "Permission denied",
       "vtq: cannot enter C:\\WORK\\E?[2J?: Permission denied\n"},
      {"a drive", "q:;*.x", nullptr, "", "vtq: cannot enter Q:\\: No such drive\n"},
  };
  for (const Case& c : cases) {
    FakePlatform world;
    build(world, 1);
    if (c.failing != nullptr) {
      world.failEntering(c.failing, c.reason);
    }
    RunState state;
    EXPECT_EQ(main(state, world, {c.query}), kExitFailure) << c.label;
    EXPECT_EQ(world.errors, c.errors) << c.label;
    EXPECT_NE(world.output.find("!! Cannot Switch to: ["), std::string::npos) << c.label;
  }
}

}  // namespace
}  // namespace vtq
