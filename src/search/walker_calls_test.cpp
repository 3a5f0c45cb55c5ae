// The exact sequence of host calls a search makes. Hosts read ahead of the walk in the order it
// enters, searches and leaves directories, so this sequence is part of the walker's contract:
// every call to the host, with its argument and result, and everything written, in order.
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

  bool selectDrive(int drive) override {
    return note("select " + std::string(1, static_cast<char>('A' + drive)),
                FakePlatform::selectDrive(drive));
  }
  bool changeDirectory(std::string_view path) override {
    return note("cd " + std::string(path), FakePlatform::changeDirectory(path));
  }
  std::optional<std::string> currentDirectory() override {
    std::optional<std::string> directory = FakePlatform::currentDirectory();
    log += "pwd " + directory.value_or("?") + "\n";
    return directory;
  }
  bool findFirst(std::string_view pattern, std::uint8_t mask, FindRecord& record) override {
    const bool found = FakePlatform::findFirst(pattern, mask, record);
    log += "find " + std::string(pattern) + " " + std::to_string(mask) + " -> " +
           (found ? record.entry.name : "none") + " +" +
           std::to_string(record.pending.size() - record.taken) + "\n";
    return found;
  }
  bool runCommand(const std::string& line) override {
    return note("run " + line, FakePlatform::runCommand(line));
  }
  bool restoreLocation() override {
    const bool restored = FakePlatform::restoreLocation();
    log += std::string("restore") + (restored ? "\n" : " -> failed\n");
    return restored;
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

  bool note(const std::string& call, bool result) {
    log += call + (result ? "\n" : " -> failed\n");
    return result;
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
  world.terminal = scenario.terminal;
  world.keys = scenario.keys;
  if (scenario.unenterable != nullptr) {
    world.failEntering(scenario.unenterable);
  }
  RunState run;
  run.startLocation = {'C', "\\AA"};
  world.saveLocation();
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
select C
walk begin \ *.A *.B
cd \
find *.A 0 -> NOTDIR.A +1
pwd C:\
write NOTDIR.A      | C:\\n
write R1.A          | C:\\n
find *.B 0 -> R2.B +0
pwd C:\
find *.* 16 -> AA +3
cd AA
find *.A 0 -> X.A +0
pwd C:\AA
write X.A           | C:\AA\n
prompt Continue? ([Y]/N): 
key 121
prompt <erase>
find *.B 0 -> Y.B +0
pwd C:\AA
find *.* 16 -> DEEP +1
cd DEEP
find *.A 0 -> Z.A +0
pwd C:\AA\DEEP
write Z.A           | C:\AA\DEEP\n
find *.B 0 -> Z.B +0
pwd C:\AA\DEEP
find *.* 16 -> DEEPER +1
cd DEEPER
find *.A 0 -> W.A +0
pwd C:\AA\DEEP\DEEPER
write W.A           | C:\AA\DEEP\DEEPER\n
find *.B 0 -> none +0
find *.* 16 -> none +0
cd ..
cd EMPTY
find *.A 0 -> none +0
find *.B 0 -> none +0
find *.* 16 -> none +0
cd ..
cd ..
cd LAST
find *.A 0 -> L.A +0
pwd C:\AA\LAST
write L.A           | C:\AA\LAST\n
find *.B 0 -> none +0
find *.* 16 -> none +0
cd ..
cd ..
cd BB
find *.A 0 -> B2.A +0
pwd C:\BB
write B2.A          | C:\BB\n
find *.B 0 -> B1.B +0
pwd C:\BB
find *.* 16 -> SUB +0
cd SUB
find *.A 0 -> S.A +0
pwd C:\BB\SUB
write S.A           | C:\BB\SUB\n
find *.B 0 -> none +0
find *.* 16 -> none +0
cd ..
cd ..
cd CC
find *.A 0 -> C.A +0
pwd C:\CC
write C.A           | C:\CC\n
find *.B 0 -> none +0
find *.* 16 -> none +0
cd ..
cd .. -> failed
write R2.B          | C:\\n
write Y.B           | C:\AA\n
write Z.B           | C:\AA\DEEP\n
write B1.B          | C:\BB\n
walk end
select D
walk begin \ *.A *.B
cd \
find *.A 0 -> D1.A +0
pwd D:\
write D1.A          | D:\\n
find *.B 0 -> none +0
find *.* 16 -> W +0
cd W
find *.A 0 -> none +0
find *.B 0 -> D2.B +0
pwd D:\W
find *.* 16 -> V +0
cd V
find *.A 0 -> D3.A +0
pwd D:\W\V
write D3.A          | D:\W\V\n
find *.B 0 -> none +0
find *.* 16 -> none +0
cd ..
cd ..
cd .. -> failed
write D2.B          | D:\W\n
walk end
write \n*- 16 match(es) found occupying 140 bytes\n*- Running time: 0 second(s)\n
restore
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
select C
walk begin \ *.A *.B
cd \
find *.A 0 -> NOTDIR.A +1
pwd C:\
write NOTDIR.A      | C:\\n
write R1.A          | C:\\n
find *.B 0 -> R2.B +0
pwd C:\
find *.* 16 -> AA +3
cd AA
find *.A 0 -> X.A +0
pwd C:\AA
write X.A           | C:\AA\n
find *.B 0 -> Y.B +0
pwd C:\AA
find *.* 16 -> DEEP +1
cd DEEP
find *.A 0 -> Z.A +0
pwd C:\AA\DEEP
write Z.A           | C:\AA\DEEP\n
prompt Continue? ([Y]/N): 
key 110
prompt <erase>
walk end
cd ..
cd ..
cd .. -> failed
cd .. -> failed
cd .. -> failed
cd .. -> failed
walk end
select D
walk begin \ *.A *.B
cd .. -> failed
cd .. -> failed
walk end
write \n*- 4 match(es) found occupying 23 bytes\n*- Running time: 0 second(s)\n
restore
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
select C
walk begin \ *.A *.B
cd \
find *.A 0 -> NOTDIR.A +1
pwd C:\
write NOTDIR.A      | C:\\n
write R1.A          | C:\\n
find *.B 0 -> R2.B +0
pwd C:\
find *.* 16 -> AA +3
cd AA
find *.A 0 -> X.A +0
pwd C:\AA
write X.A           | C:\AA\n
find *.B 0 -> Y.B +0
pwd C:\AA
find *.* 16 -> DEEP +1
cd DEEP
find *.A 0 -> Z.A +0
pwd C:\AA\DEEP
write Z.A           | C:\AA\DEEP\n
find *.B 0 -> Z.B +0
pwd C:\AA\DEEP
find *.* 16 -> DEEPER +1
cd DEEPER
find *.A 0 -> W.A +0
pwd C:\AA\DEEP\DEEPER
write W.A           | C:\AA\DEEP\DEEPER\n
find *.B 0 -> none +0
find *.* 16 -> none +0
cd ..
cd EMPTY
find *.A 0 -> none +0
find *.B 0 -> none +0
find *.* 16 -> none +0
cd ..
cd ..
cd LAST
find *.A 0 -> L.A +0
pwd C:\AA\LAST
write L.A           | C:\AA\LAST\n
find *.B 0 -> none +0
find *.* 16 -> none +0
cd ..
cd ..
cd BB
find *.A 0 -> B2.A +0
pwd C:\BB
write B2.A          | C:\BB\n
find *.B 0 -> B1.B +0
pwd C:\BB
find *.* 16 -> SUB +0
cd SUB
find *.A 0 -> S.A +0
pwd C:\BB\SUB
write S.A           | C:\BB\SUB\n
find *.B 0 -> none +0
find *.* 16 -> none +0
cd ..
cd ..
cd CC
find *.A 0 -> C.A +0
pwd C:\CC
write C.A           | C:\CC\n
find *.B 0 -> none +0
find *.* 16 -> none +0
cd ..
cd .. -> failed
write R2.B          | C:\\n
write Y.B           | C:\AA\n
prompt Continue? ([Y]/N): 
key 121
prompt <erase>
write Z.B           | C:\AA\DEEP\n
write B1.B          | C:\BB\n
walk end
select D
walk begin \ *.A *.B
cd \
find *.A 0 -> D1.A +0
pwd D:\
write D1.A          | D:\\n
find *.B 0 -> none +0
find *.* 16 -> W +0
cd W
find *.A 0 -> none +0
find *.B 0 -> D2.B +0
pwd D:\W
find *.* 16 -> V +0
cd V
find *.A 0 -> D3.A +0
pwd D:\W\V
write D3.A          | D:\W\V\n
find *.B 0 -> none +0
find *.* 16 -> none +0
cd ..
cd ..
cd .. -> failed
write D2.B          | D:\W\n
walk end
write \n*- 16 match(es) found occupying 140 bytes\n*- Running time: 0 second(s)\n
restore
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
select C
walk begin \ *.A
cd \
find *.A 0 -> NOTDIR.A +1
pwd C:\
write NOTDIR.A      | C:\\n
write R1.A          | C:\\n
find *.* 16 -> AA +3
cd AA
find *.A 0 -> X.A +0
pwd C:\AA
write X.A           | C:\AA\n
find *.* 16 -> DEEP +1
cd DEEP -> failed
walk end
write \a\n!! Cannot Switch to: [DEEP]!!\n
cd ..
cd .. -> failed
cd .. -> failed
cd .. -> failed
cd .. -> failed
walk end
select D
walk begin \ *.A
cd .. -> failed
walk end
write \n*- 3 match(es) found occupying 18 bytes\n*- Running time: 0 second(s)\n
restore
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
select C
walk begin \ *.A *.B
cd \
find *.A 0 -> NOTDIR.A +1
pwd C:\
write NOTDIR.A      | C:\\n
write R1.A          | C:\\n
find *.B 0 -> R2.B +0
pwd C:\
find *.* 16 -> AA +3
cd AA
find *.A 0 -> X.A +0
pwd C:\AA
write X.A           | C:\AA\n
find *.B 0 -> Y.B +0
pwd C:\AA
find *.* 16 -> DEEP +1
cd DEEP
find *.A 0 -> Z.A +0
pwd C:\AA\DEEP
write Z.A           | C:\AA\DEEP\n
find *.B 0 -> Z.B +0
pwd C:\AA\DEEP
find *.* 16 -> DEEPER +1
cd DEEPER
find *.A 0 -> W.A +0
pwd C:\AA\DEEP\DEEPER
write W.A           | C:\AA\DEEP\DEEPER\n
find *.B 0 -> none +0
find *.* 16 -> none +0
cd ..
cd EMPTY
find *.A 0 -> none +0
find *.B 0 -> none +0
find *.* 16 -> none +0
cd ..
cd ..
cd LAST
find *.A 0 -> L.A +0
pwd C:\AA\LAST
write L.A           | C:\AA\LAST\n
find *.B 0 -> none +0
find *.* 16 -> none +0
cd ..
cd ..
cd BB
find *.A 0 -> B2.A +0
pwd C:\BB
write B2.A          | C:\BB\n
find *.B 0 -> B1.B +0
pwd C:\BB
find *.* 16 -> SUB +0
cd SUB -> failed
walk end
write \a\n!! Cannot Switch to: [SUB]!!\n
cd ..
cd .. -> failed
cd .. -> failed
cd .. -> failed
walk end
select D
walk begin \ *.A *.B
cd .. -> failed
cd .. -> failed
walk end
write \n*- 7 match(es) found occupying 48 bytes\n*- Running time: 0 second(s)\n
restore
restored 0 matches 7 bytes 48
)log"},
      {"byte count, two specs", {"*.A", "*.B"}, false, true, nullptr, {}, nullptr, 0, R"log(
select C
walk begin \ *.A *.B
cd \
find *.A 0 -> NOTDIR.A +1
find *.B 0 -> R2.B +0
find *.* 16 -> AA +3
cd AA
find *.A 0 -> X.A +0
find *.B 0 -> Y.B +0
find *.* 16 -> DEEP +1
cd DEEP
find *.A 0 -> Z.A +0
find *.B 0 -> Z.B +0
find *.* 16 -> DEEPER +1
cd DEEPER
find *.A 0 -> W.A +0
find *.B 0 -> none +0
find *.* 16 -> none +0
cd ..
cd EMPTY
find *.A 0 -> none +0
find *.B 0 -> none +0
find *.* 16 -> none +0
cd ..
cd ..
cd LAST
find *.A 0 -> L.A +0
find *.B 0 -> none +0
find *.* 16 -> none +0
cd ..
cd ..
cd BB
find *.A 0 -> B2.A +0
find *.B 0 -> B1.B +0
find *.* 16 -> SUB +0
cd SUB
find *.A 0 -> S.A +0
find *.B 0 -> none +0
find *.* 16 -> none +0
cd ..
cd ..
cd CC
find *.A 0 -> C.A +0
find *.B 0 -> none +0
find *.* 16 -> none +0
cd ..
cd .. -> failed
walk end
select D
walk begin \ *.A *.B
cd \
find *.A 0 -> D1.A +0
find *.B 0 -> none +0
find *.* 16 -> W +0
cd W
find *.A 0 -> none +0
find *.B 0 -> D2.B +0
find *.* 16 -> V +0
cd V
find *.A 0 -> D3.A +0
find *.B 0 -> none +0
find *.* 16 -> none +0
cd ..
cd ..
cd .. -> failed
walk end
write \n*- 16 match(es) found occupying 140 bytes\n*- Running time: 0 second(s)\n
restore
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
select C
walk begin \ *.A *.B [commands]
cd \
find *.A 0 -> NOTDIR.A +1
write \n[echo NOTDIR.A]\n
run echo NOTDIR.A
write \n[echo R1.A]\n
run echo R1.A
find *.* 16 -> AA +3
cd AA
find *.A 0 -> X.A +0
write \n[echo X.A]\n
run echo X.A
find *.* 16 -> DEEP +1
cd DEEP
find *.A 0 -> Z.A +0
write \n[echo Z.A]\n
run echo Z.A
find *.* 16 -> DEEPER +1
cd DEEPER
find *.A 0 -> W.A +0
write \n[echo W.A]\n
run echo W.A
find *.* 16 -> none +0
cd ..
cd EMPTY
find *.A 0 -> none +0
find *.* 16 -> none +0
cd ..
cd ..
cd LAST
find *.A 0 -> L.A +0
write \n[echo L.A]\n
run echo L.A
find *.* 16 -> none +0
cd ..
cd ..
cd BB
find *.A 0 -> B2.A +0
write \n[echo B2.A]\n
run echo B2.A
find *.* 16 -> SUB +0
cd SUB
find *.A 0 -> S.A +0
write \n[echo S.A]\n
run echo S.A
find *.* 16 -> none +0
cd ..
cd ..
cd CC
find *.A 0 -> C.A +0
write \n[echo C.A]\n
run echo C.A
find *.* 16 -> none +0
cd ..
cd .. -> failed
cd \
find *.B 0 -> R2.B +0
write \n[echo R2.B]\n
run echo R2.B
find *.* 16 -> AA +3
cd AA
find *.B 0 -> Y.B +0
write \n[echo Y.B]\n
run echo Y.B
find *.* 16 -> DEEP +1
cd DEEP
find *.B 0 -> Z.B +0
write \n[echo Z.B]\n
run echo Z.B
find *.* 16 -> DEEPER +1
cd DEEPER
find *.B 0 -> none +0
find *.* 16 -> none +0
cd ..
cd EMPTY
find *.B 0 -> none +0
find *.* 16 -> none +0
cd ..
cd ..
cd LAST
find *.B 0 -> none +0
find *.* 16 -> none +0
cd ..
cd ..
cd BB
find *.B 0 -> B1.B +0
write \n[echo B1.B]\n
run echo B1.B
find *.* 16 -> SUB +0
cd SUB
find *.B 0 -> none +0
find *.* 16 -> none +0
cd ..
cd ..
cd CC
find *.B 0 -> none +0
find *.* 16 -> none +0
cd ..
cd .. -> failed
walk end
select D
walk begin \ *.A *.B [commands]
cd \
find *.A 0 -> D1.A +0
write \n[echo D1.A]\n
run echo D1.A
find *.* 16 -> W +0
cd W
find *.A 0 -> none +0
find *.* 16 -> V +0
cd V -> failed
walk end
write \a\n!! Cannot Switch to: [V]!!\n
cd ..
cd .. -> failed
cd .. -> failed
walk end
write \n*- 14 match(es) found occupying 107 bytes\n*- Running time: 0 second(s)\n
restore
restored 0 matches 14 bytes 107
)log"},
  };
  for (const Scenario& scenario : scenarios) {
    EXPECT_EQ("\n" + searchLog(scenario), scenario.expected) << scenario.label;
  }
}

}  // namespace
}  // namespace vtq
