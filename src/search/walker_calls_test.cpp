// The exact sequence of host calls a search makes: every directory opened by its parent's
// handle and listed once, in the walk's order, and everything written, in order. Hosts read
// ahead of the walk in this order, so it is part of the walker's contract.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "app/run.h"
#include "platform/fake/fake_platform.h"
#include "search/walker.h"

namespace vtq {
namespace {

// The fake host, with every host call of a search (and its result) written to one log.
class LoggingPlatform : public FakePlatform {
 public:
  std::string log;

  OpenedDirectory openDriveRoot(int drive) override {
    OpenedDirectory opened = FakePlatform::openDriveRoot(drive);
    note("root " + std::string(1, static_cast<char>('A' + drive)), opened);
    return opened;
  }
  OpenedDirectory openChild(const HostDirectory& parent, std::string_view name, LinkRule links,
                            DirectoryIdentity expected) override {
    OpenedDirectory opened = FakePlatform::openChild(parent, name, links, expected);
    note("open " + calls.back().substr(5) + (links == LinkRule::kFollowed ? " (typed)" : ""),
         opened);
    return opened;
  }
  DirectoryListing listDirectory(const HostDirectory& directory,
                                 const std::vector<WildcardPattern>& patterns) override {
    DirectoryListing listing = FakePlatform::listDirectory(directory, patterns);
    log += calls.back() + " -> " + std::to_string(listing.entries.size()) + " entries\n";
    return listing;
  }
  std::vector<std::string> entryNames(const HostDirectory& directory) override {
    std::vector<std::string> names = FakePlatform::entryNames(directory);
    log += calls.back() + "\n";
    return names;
  }
  bool runCommand(const std::string& line, const HostDirectory& directory) override {
    const bool ran = FakePlatform::runCommand(line, directory);
    log += "run " + line + (ran ? " in " + commands.back().directory + "\n" : " -> failed\n");
    return ran;
  }
  void beginWalk(const WalkPlan& plan) override {
    FakePlatform::beginWalk(plan);
    log += "walk " + walks.back() + "\n";
  }
  void endWalk() override {
    FakePlatform::endWalk();
    log += "walk end\n";
  }
  void write(std::string_view text) override {
    log += "write " + shown(text) + "\n";
    FakePlatform::write(text);
  }
  void writePrompt(std::string_view text) override {
    log += "prompt " + shown(text) + "\n";
    FakePlatform::writePrompt(text);
  }
  int readKey() override {
    const int key = FakePlatform::readKey();
    log += "key " + std::to_string(key) + "\n";
    return key;
  }

 private:
  // One log line per call: line breaks and bells written out, a prompt's erasure in one word.
  static std::string shown(std::string_view text) {
    std::string line;
    for (std::size_t at = 0; at < text.size(); ++at) {
      if (text.substr(at, 3) == "\b \b") {
        if (line.empty() || line.back() != '~') {
          line += "<erase>~";
        }
        at += 2;
      } else if (text[at] == '\n') {
        line += "\\n";
      } else if (text[at] == '\a') {
        line += "\\a";
      } else {
        line += text[at];
      }
    }
    std::erase(line, '~');
    return line;
  }

  void note(const std::string& call, const OpenedDirectory& opened) {
    log += call + (opened.directory ? "\n" : " -> " + opened.failure->reason + "\n");
  }
};

// Drive C: matches on three levels, siblings before and after the deep branch, directories that
// are passed by (read-only, hidden, a file named like a directory) and one that may be made to
// fail; drive D: a small tree of its own.
void buildVariedTree(FakePlatform& world) {
  world.addFile("C:\\R1.A", 1);
  world.addFile("C:\\R2.B", 2);
  world.addFile("C:\\AA\\X.A", 3);
  world.addFile("C:\\AA\\Y.B", 4);
  world.addFile("C:\\AA\\DEEP\\Z.A", 5);
  world.addFile("C:\\AA\\DEEP\\Z.B", 6);
  world.addFile("C:\\AA\\DEEP\\DEEPER\\W.A", 7);
  world.addDirectory("C:\\AA\\DEEP\\EMPTY");
  world.addFile("C:\\AA\\LAST\\L.A", 8);
  world.addFile("C:\\BB\\B1.B", 9);
  world.addFile("C:\\BB\\B2.A", 10);
  world.addFile("C:\\BB\\SUB\\S.A", 11);
  world.addFile("C:\\CC\\C.A", 12);
  world.addDirectory("C:\\RO", kDirectory | kReadOnly);
  world.addFile("C:\\RO\\HIDDEN.A", 13);
  world.addDirectory("C:\\HID", kDirectory | kHidden);
  world.addFile("C:\\NOTDIR.A", 14);
  world.addFile("D:\\D1.A", 15);
  world.addFile("D:\\W\\D2.B", 16);
  world.addFile("D:\\W\\V\\D3.A", 17);
}

struct Scenario {
  const char* label;
  std::vector<std::string> specs;  // in search order
  bool terminal = false;
  bool byteCount = false;
  const char* command = nullptr;
  std::deque<int> keys;
  const char* unenterable = nullptr;
  std::uint32_t linesBefore = 0;  // listing lines already shown since the last pause
  const char* expected = "";
};

std::string searchLog(const Scenario& scenario) {
  LoggingPlatform world;
  buildVariedTree(world);
  world.setCurrent('C', "\\AA");
  world.calls.clear();
  world.terminal = scenario.terminal;
  world.keys = scenario.keys;
  if (scenario.unenterable != nullptr) {
    world.failEntering(scenario.unenterable);
  }
  RunState run;
  run.startLocation = {'C', "\\AA"};
  run.startPlace = *world.startLocation();
  for (const char* letter : {"D", "C"}) {
    run.query.rootList.insertFront(new SearchRoot{letter[0], "\\"}, -1);
  }
  for (auto spec = scenario.specs.rbegin(); spec != scenario.specs.rend(); ++spec) {
    run.query.specList.insertFront(new std::string(*spec), -1);
  }
  run.query.action = scenario.byteCount            ? Action::kCountBytes
                     : scenario.command != nullptr ? Action::kRunCommand
                                                   : Action::kList;
  run.query.commandText = scenario.command != nullptr ? scenario.command : "";
  run.progress.linesSincePrompt = scenario.linesBefore;
  resolveRoots(run, world);
  const int restored = searchAll(run, world);
  world.log += "restored " + std::to_string(restored) + " matches " +
               std::to_string(run.progress.matchCount) + " bytes " +
               std::to_string(run.progress.byteTotal) + "\n";
  return world.log;
}

TEST(WalkerCalls, AreExactlyTheRecordedSequence) {
  const Scenario scenarios[] = {
      {"listing, two specs, yes at every pause",
       {"*.A", "*.B"},
       true,
       false,
       nullptr,
       {'y', 'y'},
       nullptr,
       20,
       R"log(
root C
root D
walk begin C:\ * *
list C:\ -> 8 entries
write NOTDIR.A      | C:\\n
write R1.A          | C:\\n
open C:\AA
list C:\AA -> 4 entries
write X.A           | C:\AA\n
prompt Continue? ([Y]/N): 
key 121
prompt <erase>
open C:\AA\DEEP
list C:\AA\DEEP -> 4 entries
write Z.A           | C:\AA\DEEP\n
open C:\AA\DEEP\DEEPER
list C:\AA\DEEP\DEEPER -> 1 entries
write W.A           | C:\AA\DEEP\DEEPER\n
open C:\AA\DEEP\EMPTY
list C:\AA\DEEP\EMPTY -> 0 entries
open C:\AA\LAST
list C:\AA\LAST -> 1 entries
write L.A           | C:\AA\LAST\n
open C:\BB
list C:\BB -> 3 entries
write B2.A          | C:\BB\n
open C:\BB\SUB
list C:\BB\SUB -> 1 entries
write S.A           | C:\BB\SUB\n
open C:\CC
list C:\CC -> 1 entries
write C.A           | C:\CC\n
walk end
write R2.B          | C:\\n
write Y.B           | C:\AA\n
write Z.B           | C:\AA\DEEP\n
write B1.B          | C:\BB\n
walk begin D:\ * *
list D:\ -> 2 entries
write D1.A          | D:\\n
open D:\W
list D:\W -> 2 entries
open D:\W\V
list D:\W\V -> 1 entries
write D3.A          | D:\W\V\n
walk end
write D2.B          | D:\W\n
write \n*- 16 match(es) found occupying 140 bytes\n*- Running time: 0 second(s)\n
restored 0 matches 16 bytes 140
)log"},
      {"no at a pause deep in the first spec's walk",
       {"*.A", "*.B"},
       true,
       false,
       nullptr,
       {'n'},
       nullptr,
       19,
       R"log(
root C
root D
walk begin C:\ * *
list C:\ -> 8 entries
write NOTDIR.A      | C:\\n
write R1.A          | C:\\n
open C:\AA
list C:\AA -> 4 entries
write X.A           | C:\AA\n
open C:\AA\DEEP
list C:\AA\DEEP -> 4 entries
write Z.A           | C:\AA\DEEP\n
prompt Continue? ([Y]/N): 
key 110
prompt <erase>
walk end
write \n*- 4 match(es) found occupying 23 bytes\n*- Running time: 0 second(s)\n
restored 0 matches 4 bytes 23
)log"},
      {"no at a pause among a later spec's matches",
       {"*.A", "*.B"},
       true,
       false,
       nullptr,
       {'y', 'n'},
       nullptr,
       12,
       R"log(
root C
root D
walk begin C:\ * *
list C:\ -> 8 entries
write NOTDIR.A      | C:\\n
write R1.A          | C:\\n
open C:\AA
list C:\AA -> 4 entries
write X.A           | C:\AA\n
open C:\AA\DEEP
list C:\AA\DEEP -> 4 entries
write Z.A           | C:\AA\DEEP\n
open C:\AA\DEEP\DEEPER
list C:\AA\DEEP\DEEPER -> 1 entries
write W.A           | C:\AA\DEEP\DEEPER\n
open C:\AA\DEEP\EMPTY
list C:\AA\DEEP\EMPTY -> 0 entries
open C:\AA\LAST
list C:\AA\LAST -> 1 entries
write L.A           | C:\AA\LAST\n
open C:\BB
list C:\BB -> 3 entries
write B2.A          | C:\BB\n
open C:\BB\SUB
list C:\BB\SUB -> 1 entries
write S.A           | C:\BB\SUB\n
open C:\CC
list C:\CC -> 1 entries
write C.A           | C:\CC\n
walk end
write R2.B          | C:\\n
write Y.B           | C:\AA\n
prompt Continue? ([Y]/N): 
key 121
prompt <erase>
write Z.B           | C:\AA\DEEP\n
write B1.B          | C:\BB\n
walk begin D:\ * *
list D:\ -> 2 entries
write D1.A          | D:\\n
open D:\W
list D:\W -> 2 entries
open D:\W\V
list D:\W\V -> 1 entries
write D3.A          | D:\W\V\n
walk end
write D2.B          | D:\W\n
write \n*- 16 match(es) found occupying 140 bytes\n*- Running time: 0 second(s)\n
restored 0 matches 16 bytes 140
)log"},
      {"entry failure deep down, one spec",
       {"*.A"},
       false,
       false,
       nullptr,
       {},
       "C:\\AA\\DEEP",
       0,
       R"log(
root C
root D
walk begin C:\ *
list C:\ -> 7 entries
write NOTDIR.A      | C:\\n
write R1.A          | C:\\n
open C:\AA
list C:\AA -> 3 entries
write X.A           | C:\AA\n
open C:\AA\DEEP -> Permission denied
walk end
write \a\n!! Cannot Switch to: [DEEP]!!\n
write \n*- 3 match(es) found occupying 18 bytes\n*- Running time: 0 second(s)\n
restored 0 matches 3 bytes 18
)log"},
      {"entry failure, two specs",
       {"*.A", "*.B"},
       false,
       false,
       nullptr,
       {},
       "C:\\BB\\SUB",
       0,
       R"log(
root C
root D
walk begin C:\ * *
list C:\ -> 8 entries
write NOTDIR.A      | C:\\n
write R1.A          | C:\\n
open C:\AA
list C:\AA -> 4 entries
write X.A           | C:\AA\n
open C:\AA\DEEP
list C:\AA\DEEP -> 4 entries
write Z.A           | C:\AA\DEEP\n
open C:\AA\DEEP\DEEPER
list C:\AA\DEEP\DEEPER -> 1 entries
write W.A           | C:\AA\DEEP\DEEPER\n
open C:\AA\DEEP\EMPTY
list C:\AA\DEEP\EMPTY -> 0 entries
open C:\AA\LAST
list C:\AA\LAST -> 1 entries
write L.A           | C:\AA\LAST\n
open C:\BB
list C:\BB -> 3 entries
write B2.A          | C:\BB\n
open C:\BB\SUB -> Permission denied
walk end
write \a\n!! Cannot Switch to: [SUB]!!\n
write \n*- 7 match(es) found occupying 48 bytes\n*- Running time: 0 second(s)\n
restored 0 matches 7 bytes 48
)log"},
      {"byte count, two specs", {"*.A", "*.B"}, false, true, nullptr, {}, nullptr, 0, R"log(
root C
root D
walk begin C:\ * *
list C:\ -> 8 entries
open C:\AA
list C:\AA -> 4 entries
open C:\AA\DEEP
list C:\AA\DEEP -> 4 entries
open C:\AA\DEEP\DEEPER
list C:\AA\DEEP\DEEPER -> 1 entries
open C:\AA\DEEP\EMPTY
list C:\AA\DEEP\EMPTY -> 0 entries
open C:\AA\LAST
list C:\AA\LAST -> 1 entries
open C:\BB
list C:\BB -> 3 entries
open C:\BB\SUB
list C:\BB\SUB -> 1 entries
open C:\CC
list C:\CC -> 1 entries
walk end
walk begin D:\ * *
list D:\ -> 2 entries
open D:\W
list D:\W -> 2 entries
open D:\W\V
list D:\W\V -> 1 entries
walk end
write \n*- 16 match(es) found occupying 140 bytes\n*- Running time: 0 second(s)\n
restored 0 matches 16 bytes 140
)log"},
      {"commands, two specs, entry failure on the second root",
       {"*.A", "*.B"},
       false,
       false,
       "echo #1",
       {},
       "D:\\W\\V",
       0,
       R"log(
root C
root D
walk begin C:\ * [commands]
list C:\ -> 7 entries
write \n[echo NOTDIR.A]\n
run echo NOTDIR.A in C:\
write \n[echo R1.A]\n
run echo R1.A in C:\
open C:\AA
list C:\AA -> 3 entries
write \n[echo X.A]\n
run echo X.A in C:\AA
open C:\AA\DEEP
list C:\AA\DEEP -> 3 entries
write \n[echo Z.A]\n
run echo Z.A in C:\AA\DEEP
open C:\AA\DEEP\DEEPER
list C:\AA\DEEP\DEEPER -> 1 entries
write \n[echo W.A]\n
run echo W.A in C:\AA\DEEP\DEEPER
open C:\AA\DEEP\EMPTY
list C:\AA\DEEP\EMPTY -> 0 entries
open C:\AA\LAST
list C:\AA\LAST -> 1 entries
write \n[echo L.A]\n
run echo L.A in C:\AA\LAST
open C:\BB
list C:\BB -> 2 entries
write \n[echo B2.A]\n
run echo B2.A in C:\BB
open C:\BB\SUB
list C:\BB\SUB -> 1 entries
write \n[echo S.A]\n
run echo S.A in C:\BB\SUB
open C:\CC
list C:\CC -> 1 entries
write \n[echo C.A]\n
run echo C.A in C:\CC
walk end
walk begin C:\ * [commands]
list C:\ -> 6 entries
write \n[echo R2.B]\n
run echo R2.B in C:\
open C:\AA
list C:\AA -> 3 entries
write \n[echo Y.B]\n
run echo Y.B in C:\AA
open C:\AA\DEEP
list C:\AA\DEEP -> 3 entries
write \n[echo Z.B]\n
run echo Z.B in C:\AA\DEEP
open C:\AA\DEEP\DEEPER
list C:\AA\DEEP\DEEPER -> 0 entries
open C:\AA\DEEP\EMPTY
list C:\AA\DEEP\EMPTY -> 0 entries
open C:\AA\LAST
list C:\AA\LAST -> 0 entries
open C:\BB
list C:\BB -> 2 entries
write \n[echo B1.B]\n
run echo B1.B in C:\BB
open C:\BB\SUB
list C:\BB\SUB -> 0 entries
open C:\CC
list C:\CC -> 0 entries
walk end
walk begin D:\ * [commands]
list D:\ -> 2 entries
write \n[echo D1.A]\n
run echo D1.A in D:\
open D:\W
list D:\W -> 1 entries
open D:\W\V -> Permission denied
walk end
write \a\n!! Cannot Switch to: [V]!!\n
write \n*- 14 match(es) found occupying 107 bytes\n*- Running time: 0 second(s)\n
restored 0 matches 14 bytes 107
)log"},
  };
  for (const Scenario& scenario : scenarios) {
    EXPECT_EQ("\n" + searchLog(scenario), scenario.expected) << scenario.label;
  }
}

}  // namespace
}  // namespace vtq
