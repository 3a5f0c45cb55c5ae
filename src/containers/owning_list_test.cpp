#include "containers/owning_list.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <cstdio>

#include <memory>
#include <string>

namespace vtq {
namespace {

// Counts live items so that tests can see what a list frees.
struct Tracked {
  static int alive;
  explicit Tracked(int v) : value(v) { ++alive; }
  ~Tracked() { --alive; }
  int value;
};
int Tracked::alive = 0;

TEST(OwningList, AtOnEmptyListIsNull) {
  OwningList<std::string> list(true);
  EXPECT_EQ(list.at(0), nullptr);
  EXPECT_TRUE(list.empty());
}

TEST(OwningList, InsertFrontReversesOrder) {
  OwningList<std::string> list(true);
  for (const char* item : {"A", "B", "C"}) {
    ASSERT_TRUE(list.insertFront(new std::string(item), -1));
  }
  ASSERT_NE(list.at(2), nullptr);
  EXPECT_EQ(*list.at(0), "C");
  EXPECT_EQ(*list.at(1), "B");
  EXPECT_EQ(*list.at(2), "A");
  EXPECT_EQ(list.at(3), nullptr);
}

TEST(OwningList, DuplicatesAreKept) {
  OwningList<std::string> list(true);
  list.insertFront(new std::string("X"), -1);
  list.insertFront(new std::string("X"), -1);
  EXPECT_NE(list.at(1), nullptr);
}

TEST(OwningList, OwningListFreesItemsOnDestroyAndClear) {
  {
    OwningList<Tracked> list(true);
    list.insertFront(new Tracked(1), -1);
    list.insertFront(new Tracked(2), -1);
    EXPECT_EQ(Tracked::alive, 2);
    list.clear();
    EXPECT_EQ(Tracked::alive, 0);
    EXPECT_TRUE(list.empty());
    list.insertFront(new Tracked(3), -1);
  }
  EXPECT_EQ(Tracked::alive, 0);
}

TEST(OwningList, DestroyKeepsTheRecordUsable) {
  OwningList<Tracked> list(true);
  list.insertFront(new Tracked(1), -1);
  list.destroy();
  EXPECT_EQ(Tracked::alive, 0);
  EXPECT_EQ(list.at(0), nullptr);
  list.destroy();  // a second destroy is harmless
}

TEST(OwningList, NonOwningListLeavesItems) {
  auto a = std::make_unique<Tracked>(1);
  auto b = std::make_unique<Tracked>(2);
  {
    OwningList<Tracked> list(false);
    list.insertFront(a.get(), 1);
    list.insertFront(b.get(), 2);
    list.removeByKey(1);
    EXPECT_EQ(list.at(1), nullptr);
  }
  EXPECT_EQ(Tracked::alive, 2);
}

TEST(OwningList, FindAndRemoveByKey) {
  OwningList<Tracked> list(true);
  list.insertFront(new Tracked(10), 1);
  list.insertFront(new Tracked(20), 2);
  list.insertFront(new Tracked(30), 1);
  ASSERT_NE(list.findByKey(1), nullptr);
  EXPECT_EQ(list.findByKey(1)->value, 30);  // the first from the front
  EXPECT_EQ(list.findByKey(7), nullptr);

  list.removeByKey(7);  // no node carries it: nothing changes
  EXPECT_EQ(Tracked::alive, 3);
  list.removeByKey(1);
  EXPECT_EQ(Tracked::alive, 2);
  EXPECT_EQ(list.at(0)->value, 20);
  EXPECT_EQ(list.at(1)->value, 10);
}

TEST(OwningList, IteratesFrontToBackOneStepPerNode) {
  OwningList<std::string> list(true);
  EXPECT_EQ(list.begin(), list.end());
  for (const char* item : {"A", "B", "C"}) {
    list.insertFront(new std::string(item), -1);
  }
  std::string seen;
  for (std::string& item : list) {
    seen += item;
    item += "!";  // the items themselves, not copies
  }
  EXPECT_EQ(seen, "CBA");
  EXPECT_EQ(*list.at(0), "C!");
  auto it = list.begin();
  EXPECT_EQ(it->size(), 2u);
  EXPECT_EQ(*it++, "C!");
  EXPECT_EQ(*it, "B!");
}

TEST(OwningList, AnIteratorWalkIsLinearAndAWalkByPositionIsNot) {
  constexpr std::size_t kItems = 1000;
  OwningList<int> list(true);
  for (std::size_t i = 0; i < kItems; ++i) {
    list.insertFront(new int(static_cast<int>(i)), -1);
  }
  std::size_t before = list.steps();
  std::size_t visited = 0;
  for (int& item : list) {
    visited += item >= 0 ? 1 : 0;
  }
  EXPECT_EQ(visited, kItems);
  EXPECT_EQ(list.steps() - before, kItems);
  before = list.steps();
  for (std::size_t i = 0; list.at(i) != nullptr; ++i) {
  }
  EXPECT_EQ(list.steps() - before, kItems * (kItems + 1) / 2);
}

TEST(OwningList, AListWithoutItsBaseNodeIteratesNothing) {
  OwningList<int> list(true);
  list.destroy();
  EXPECT_EQ(list.begin(), list.end());
}

std::string gReported;
void recordFailure(std::string_view message) {
  gReported = std::string(message);
}

TEST(OwningList, FailureMessagesAreExact) {
  // The child starts afresh: a forked one ends with std::exit, which would also destroy what
  // earlier tests in this process left behind.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // What a process prints and how it ends when a list fails, through the default handler: the
  // node message from a real failed insertion, the base message as construction reports it.
  // The printed text is sent to standard error, where the death test reads it.
  const auto printedBy = [](void (*fail)()) {
    std::fflush(stdout);
    dup2(2, 1);
    fail();
  };
  EXPECT_EXIT(printedBy([] {
                OwningList<Tracked> list(true);
                list.destroy();
                list.insertFront(new Tracked(1), -1);
              }),
              ::testing::ExitedWithCode(1),
              "^\nError creating newNode Data -- Free more memory\n$");
  EXPECT_EXIT(printedBy([] { reportListFailure(kErrorConstructingBase); }),
              ::testing::ExitedWithCode(1), "^\nError Constructing Base\n$");
}

TEST(OwningList, InsertIntoUnconstructedListReportsAndFreesTheItem) {
  ListFailureHandler previous = setListFailureHandler(recordFailure);
  OwningList<Tracked> list(true);
  list.destroy();  // as if construction had failed: no base node
  EXPECT_FALSE(list.insertFront(new Tracked(1), -1));
  EXPECT_EQ(gReported, kErrorCreatingNode);
  EXPECT_EQ(Tracked::alive, 0);
  setListFailureHandler(previous);
}

}  // namespace
}  // namespace vtq
