// What the host is told before each walk: the seam a host's read-ahead starts from.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/run.h"
#include "app/run_state.h"
#include "platform/fake/fake_platform.h"

namespace vtq {
namespace {

// The walks a search of `roots` for `specs` announces, in listing, byte-count or command mode.
std::vector<std::string> walksOf(const std::vector<std::string>& roots,
                                 const std::vector<std::string>& specs, bool command,
                                 bool byteCount, std::vector<std::string>* calls = nullptr) {
  FakePlatform fake;
  fake.terminal = false;
  fake.addDrive('C');
  fake.addDrive('D');
  fake.addFile("C:\\WORK\\A.TXT");
  fake.addFile("D:\\B.TXT");
  fake.setCurrent('C', "\\");
  RunState state;
  state.query.action = byteCount ? Action::kCountBytes
                       : command ? Action::kRunCommand
                                 : Action::kList;
  state.query.commandText = "echo #1";
  for (auto it = specs.rbegin(); it != specs.rend(); ++it) {
    state.query.specList.insertFront(new std::string(*it), -1);
  }
  for (auto it = roots.rbegin(); it != roots.rend(); ++it) {
    state.query.rootList.insertFront(new SearchRoot{(*it)[0], it->substr(2)}, -1);
  }
  EXPECT_TRUE(saveStartLocation(state, fake));
  searchAll(state, fake);
  if (calls != nullptr) {
    *calls = fake.calls;
  }
  return fake.walks;
}

TEST(WalkPlan, EveryRootsWalkIsAnnouncedWithItsSpecsAndEnded) {
  using Walks = std::vector<std::string>;
  EXPECT_EQ(walksOf({"C:\\WORK", "D:\\"}, {"*.TXT", "*.C"}, false, false),
            (Walks{"begin \\WORK *.TXT *.C", "end", "begin \\ *.TXT *.C", "end"}));
  EXPECT_EQ(walksOf({"C:\\WORK"}, {"*.TXT"}, false, true), (Walks{"begin \\WORK *.TXT", "end"}));
  // With a command per match the tree may change under the walk, and the host is told so.
  EXPECT_EQ(walksOf({"C:\\WORK"}, {"*.TXT"}, true, false),
            (Walks{"begin \\WORK *.TXT [commands]", "end"}));
  // A drive that cannot be selected is not walked, so nothing is announced for it.
  EXPECT_EQ(walksOf({"Q:\\", "C:\\WORK"}, {"*.TXT"}, false, false),
            (Walks{"begin \\WORK *.TXT", "end"}));
}

TEST(WalkPlan, AStopEndsTheWalkAtOnce) {
  // An entry failure stops the search: the walk is ended right there, and again at its end.
  FakePlatform fake;
  fake.terminal = false;
  fake.addDrive('C');
  fake.addFile("C:\\WORK\\A.TXT");
  fake.failEntering("C:\\WORK");
  fake.setCurrent('C', "\\");
  RunState state;
  state.query.action = Action::kList;
  state.query.specList.insertFront(new std::string("*.TXT"), -1);
  state.query.rootList.insertFront(new SearchRoot{'C', "\\WORK"}, -1);
  ASSERT_TRUE(saveStartLocation(state, fake));
  searchAll(state, fake);
  EXPECT_EQ(fake.walks, (std::vector<std::string>{"begin \\WORK *.TXT", "end", "end"}));
}

}  // namespace
}  // namespace vtq
