#include "search/progress.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/run.h"
#include "console/screen_model_test.h"
#include "platform/fake/fake_platform.h"

namespace vtq {
namespace {

TEST(CountProgress, DueAfterTheFirstSecondThenAtMostFiveTimesASecond) {
  // Clock readings, in binary fractions so that no rounding blurs an edge, for a count that
  // began at 8: whether a directory entered then makes the line due.
  struct Step {
    double clock;
    bool due;
  };
  const Step steps[] = {
      {8.0, false}, {8.5, false},    {8.9375, false},  // within the first second
      {9.0, true},                                     // a second gone by
      {9.0, false}, {9.1875, false},                   // less than 0.2 s since
      {9.25, true}, {9.375, false},  {9.4375, false},  // 0.25 s, then too soon again
      {9.5, true},  {12.0, true},    {12.125, false},  // a long gap, then too soon
  };
  FakePlatform fake;
  CountProgress progress(fake, 8.0);
  for (const Step& step : steps) {
    fake.clock = step.clock;
    EXPECT_EQ(progress.directoryEntered(), step.due) << "at " << step.clock;
  }
}

TEST(CountProgress, RewritesItsLineInPlaceAndWipesItBack) {
  FakePlatform fake;
  CountProgress progress(fake, 0.0);
  fake.write("Suppressing file listing - finding byte count only\n");
  progress.wipe();  // nothing is shown yet: nothing to wipe
  const std::string before = fake.output;
  EXPECT_EQ(before, "Suppressing file listing - finding byte count only\n");
  fake.clock = 1.0;
  for (int i = 0; i < 12; ++i) {
    progress.directoryEntered();
  }
  progress.show(7, 12345);
  progress.show(9, 1234567);
  EXPECT_EQ(testing::screenRows(fake.output),
            (std::vector<std::string>{"Suppressing file listing - finding byte count only",
                                      "9 match(es), 1,234,567 bytes, 12 directories"}));
  progress.wipe();
  progress.wipe();  // once wiped, the line is gone
  fake.write("\n*- 9 match(es) found occupying 1,234,567 bytes\n");
  EXPECT_EQ(fake.output.substr(before.size()),
            "\r7 match(es), 12,345 bytes, 12 directories"
            "\r9 match(es), 1,234,567 bytes, 12 directories"
            "\r                                            \r"
            "\n*- 9 match(es) found occupying 1,234,567 bytes\n");
  EXPECT_EQ(testing::screenRows(fake.output),
            testing::screenRows(before + "\n*- 9 match(es) found occupying 1,234,567 bytes\n"));
}

TEST(CountProgress, CutToOneColumnLessThanTheTerminalsWidth) {
  // The line of 9 matches, 1,234,567 bytes and 12 directories is 44 columns wide.
  struct Case {
    std::size_t columns;
    const char* shown;
  };
  const Case cases[] = {
      {0, "9 match(es), 1,234,567 bytes, 12 directories"},  // width unknown: nothing is cut
      {200, "9 match(es), 1,234,567 bytes, 12 directories"},
      {45, "9 match(es), 1,234,567 bytes, 12 directories"},  // just fits
      {44, "9 match(es), 1,234,567 bytes, 12 directorie"},
      {30, "9 match(es), 1,234,567 bytes,"},
      {2, "9"},
      {1, ""},  // no room at all: nothing to show, nothing to wipe
  };
  for (const Case& c : cases) {
    FakePlatform fake;
    fake.columns = c.columns;
    CountProgress progress(fake, 0.0);
    fake.clock = 1.0;
    for (int i = 0; i < 12; ++i) {
      progress.directoryEntered();
    }
    progress.show(9, 1234567);
    progress.wipe();
    const std::string shown = c.shown;
    const std::string wiped = shown.empty() ? "" : "\r" + std::string(shown.size(), ' ') + "\r";
    EXPECT_EQ(fake.output, "\r" + shown + wiped) << c.columns << " columns";
  }
}

TEST(CountProgress, AsksTheWidthAtEveryWritingSoThatAResizeIsHonoured) {
  FakePlatform fake;
  fake.columns = 100;
  CountProgress progress(fake, 0.0);
  fake.clock = 1.0;
  progress.directoryEntered();
  progress.show(7, 12345);  // "7 match(es), 12,345 bytes, 1 directories": 40 columns
  fake.columns = 21;        // narrowed: what stood beyond column 20 is off the line
  progress.show(8, 12346);
  fake.columns = 30;  // widened again
  progress.show(9, 12347);
  fake.columns = 11;
  progress.wipe();
  EXPECT_EQ(fake.output,
            "\r7 match(es), 12,345 bytes, 1 directories"
            "\r8 match(es), 12,346 "
            "\r9 match(es), 12,347 bytes, 1 "
            "\r          \r");
}

TEST(CountProgress, WithinADirectoryReadsTheClockOncePer4096Files) {
  // A clock that moves 1/16 s at every reading, past the first second: the line is due at every
  // fourth reading (1/4 s), and the clock is read at every 4,096th file only.
  FakePlatform fake;
  CountProgress progress(fake, 0.0);
  fake.clock = 5.0;
  fake.clockStep = 1.0 / 16;
  std::vector<std::size_t> due;
  for (std::size_t file = 1; file <= 100000; ++file) {
    if (progress.fileCounted()) {
      due.push_back(file);
    }
  }
  EXPECT_EQ(due,
            (std::vector<std::size_t>{4096, 5 * 4096, 9 * 4096, 13 * 4096, 17 * 4096, 21 * 4096}));
  EXPECT_EQ(fake.clock, 5.0 + 24.0 / 16);  // 24 readings for 100,000 files

  // A directory entered reads the clock, and the files count from there again (1,696 were
  // counted since the last reading).
  fake.clock = 10.0;
  fake.clockStep = 0;
  EXPECT_TRUE(progress.directoryEntered());
  fake.clock = 11.0;
  for (int file = 1; file < 4096; ++file) {
    EXPECT_FALSE(progress.fileCounted()) << file;
  }
  EXPECT_EQ(fake.clock, 11.0);  // not read since the directory
  EXPECT_TRUE(progress.fileCounted());
}

// A whole search of a tree of many directories, each with a file of each of two specs, with a
// clock that moves 1/16 s at every reading: the walk runs for seconds.
struct CountRun {
  FakePlatform world;
  RunState state;
  int status = 0;
};

enum class Mode { kByteCount, kListing, kCommand };

// How the walk ends: at its end, at a directory it cannot enter, or at a second root on a drive
// that does not exist.
enum class Ending { kWhole, kUnenterable, kMissingDrive };

void runCount(CountRun& run, Mode mode, bool terminal, double clockStep,
              Ending ending = Ending::kWhole) {
  FakePlatform& world = run.world;
  world.terminal = terminal;
  world.clockStep = clockStep;
  world.keys.assign(100, 'y');  // every listing pause is answered
  for (int d = 0; d < 60; ++d) {
    const std::string directory = "C:\\D" + std::to_string(10 + d);
    world.addFile(directory + "\\F.A", 100);
    world.addFile(directory + "\\F.B", 1);
  }
  if (ending == Ending::kUnenterable) {
    world.failEntering("C:\\D65");
  }
  world.setCurrent('C', "\\");
  RunState& state = run.state;
  ASSERT_TRUE(saveStartLocation(state, world));
  if (ending == Ending::kMissingDrive) {
    state.query.rootList.insertFront(new SearchRoot{'Q', "\\"}, -1);
  }
  state.query.rootList.insertFront(new SearchRoot{'C', "\\"}, -1);
  state.query.specList.insertFront(new std::string("*.B"), -1);
  state.query.specList.insertFront(new std::string("*.A"), -1);
  state.query.action = mode == Mode::kByteCount ? Action::kCountBytes
                       : mode == Mode::kCommand ? Action::kRunCommand
                                                : Action::kList;
  state.query.commandText = mode == Mode::kCommand ? "echo #1" : "BYTECOUNT";
  world.write("Suppressing file listing - finding byte count only\n");
  resolveRoots(state, world);
  run.status = searchAll(state, world);
}

// The screen without the running time, which the moving clock changes.
std::vector<std::string> screenWithoutTime(const std::string& output) {
  std::vector<std::string> rows = testing::screenRows(output);
  std::erase_if(rows, [](const std::string& row) { return row.starts_with("*- Running time"); });
  return rows;
}

// The progress lines written, in order: every "\r" followed by the line's text.
std::vector<std::string> progressLines(const std::string& output) {
  std::vector<std::string> lines;
  for (std::size_t at = output.find('\r'); at != std::string::npos;
       at = output.find('\r', at + 1)) {
    const std::size_t end = output.find_first_of("\r\n", at + 1);
    const std::string line = output.substr(at + 1, end - at - 1);
    if (line.find(" directories") != std::string::npos) {
      lines.push_back(line);
    }
  }
  return lines;
}

TEST(CountProgressInARun, ShowsTheCountOfEverySpecAndEndsWithTheScreenOfACountWithout) {
  struct Case {
    const char* label;
    Ending ending;
  };
  const Case cases[] = {{"the whole tree", Ending::kWhole},
                        {"a stop at D65", Ending::kUnenterable},
                        {"a second root on a missing drive", Ending::kMissingDrive}};
  for (const auto& [label, ending] : cases) {
    CountRun slow;
    runCount(slow, Mode::kByteCount, true, 1.0 / 16, ending);
    CountRun fast;  // a clock that stands still: the count never runs for a second
    runCount(fast, Mode::kByteCount, true, 0, ending);
    EXPECT_EQ(slow.status, fast.status) << label;
    EXPECT_TRUE(progressLines(fast.world.output).empty()) << label;

    const std::vector<std::string> lines = progressLines(slow.world.output);
    ASSERT_FALSE(lines.empty()) << label << "\n" << slow.world.output;
    // One reading at the start, one per directory: the first line comes at the 16th directory,
    // the next ones every 4th (1/4 s), each with both specs' matches of the directories before.
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const std::uint64_t directories = 16 + 4 * i;
      const std::uint64_t files = directories - 1;  // the root holds none
      EXPECT_EQ(lines[i], progressText(2 * files, 101 * files, directories)) << label;
    }
    EXPECT_EQ(screenWithoutTime(slow.world.output), screenWithoutTime(fast.world.output))
        << label << "\n"
        << slow.world.output;
    EXPECT_NE(slow.world.output.find(ending == Ending::kWhole ? "*- 120 match(es)" : "!!"),
              std::string::npos)
        << label << "\n"
        << slow.world.output;
  }
}

TEST(CountProgressInARun, IsRedrawnWithinOneHugeDirectory) {
  // A clock that moves a second at every reading: every reading makes the line due. The root
  // holds a file of the later spec, BIG 12,293 files of the first and two of the later one.
  FakePlatform world;
  world.clockStep = 1.0;
  world.addFile("C:\\R.B", 1);
  FakePlatform::Node& big = world.addDirectory("C:\\BIG");
  const std::size_t files = 3 * kProgressFilesPerReading + 5;
  for (std::size_t i = 0; i < files; ++i) {
    // Added by name: the names are distinct, and no path lookup goes through the thousands.
    world.addChildNamed(big, "F" + std::to_string(i) + ".A", 0).size = 2;
  }
  world.addFile("C:\\BIG\\G1.B", 1000);
  world.addFile("C:\\BIG\\G2.B", 1000);
  world.setCurrent('C', "\\");
  RunState state;
  ASSERT_TRUE(saveStartLocation(state, world));
  state.query.rootList.insertFront(new SearchRoot{'C', "\\"}, -1);
  state.query.specList.insertFront(new std::string("*.B"), -1);
  state.query.specList.insertFront(new std::string("*.A"), -1);
  state.query.action = Action::kCountBytes;
  state.query.commandText = "BYTECOUNT";
  resolveRoots(state, world);
  searchAll(state, world);
  // The root, then BIG at its 4,096th, 8,192nd and 12,288th file (with the root's later match),
  // then BIG entered, with its own later matches.
  EXPECT_EQ(progressLines(world.output),
            (std::vector<std::string>{progressText(1, 1, 1), progressText(4097, 8193, 1),
                                      progressText(8193, 16385, 1), progressText(12289, 24577, 1),
                                      progressText(files + 3, 2 * files + 2001, 2)}));
  EXPECT_EQ(state.progress.matchCount, files + 3);
}

TEST(CountProgressInARun, NeverInAPipeNorWithAListingOrCommands) {
  struct Case {
    const char* label;
    Mode mode;
    bool terminal;
  };
  const Case cases[] = {
      {"byte count to a pipe", Mode::kByteCount, false},
      {"listing on a terminal", Mode::kListing, true},
      {"commands on a terminal", Mode::kCommand, true},
  };
  for (const Case& c : cases) {
    CountRun run;
    runCount(run, c.mode, c.terminal, 1.0 / 16);
    EXPECT_EQ(run.state.progress.matchCount, 120u) << c.label;
    EXPECT_EQ(run.world.output.find(" directories"), std::string::npos) << c.label << "\n"
                                                                        << run.world.output;
  }
}

}  // namespace
}  // namespace vtq
