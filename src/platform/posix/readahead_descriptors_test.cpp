#include "platform/posix/readahead_descriptors.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix/test_directory.h"

namespace vtq {
namespace {

// A chain of directories a/b/c below a temporary top, with a cached entry for each level.
class DescriptorCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    top_ = makeTestDirectory("vtq-descriptors");
    ASSERT_FALSE(top_.empty());
    std::string path = top_;
    std::shared_ptr<CachedDirectory> parent;
    for (const char* name : {"", "a", "b", "c"}) {
      auto level = std::make_shared<CachedDirectory>();
      if (*name != '\0') {
        path += std::string("/") + name;
        ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
        level->name = name;
        level->parent = parent.get();
      }
      struct stat status;
      ASSERT_EQ(stat(path.c_str(), &status), 0);
      level->device = status.st_dev;
      level->inode = status.st_ino;
      levels_.push_back(level);
      parent = level;
    }
  }

  void TearDown() override {
    levels_.clear();
    EXPECT_TRUE(removeTestDirectory(top_));
  }

  CachedDirectory& level(std::size_t index) { return *levels_[index]; }
  int openLevel(std::size_t index) {
    std::string path = top_;
    for (std::size_t i = 1; i <= index; ++i) {
      path += "/" + level(i).name;
    }
    return open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  }

  std::string top_;
  std::vector<std::shared_ptr<CachedDirectory>> levels_;
};

TEST_F(DescriptorCacheTest, ClosesTheLeastRecentlyUsedAndOpensItAgainFromAnAncestor) {
  DescriptorCache cache(2);
  cache.addRoot(level(0), openLevel(0));
  for (std::size_t i : {1, 2}) {
    ASSERT_TRUE(cache.reserve());
    ASSERT_TRUE(cache.adopt(level(i), openLevel(i)));
  }
  EXPECT_EQ(cache.inUse(), 2u);
  EXPECT_GE(cache.pin(level(2)), 0);  // b is in use now: a is the one to close
  const int oldA = level(1).fd;
  ASSERT_TRUE(cache.reserve());
  EXPECT_LT(level(1).fd, 0);
  // Closed by the time the room is handed out (after the lock, not leaked), and the room is a's.
  EXPECT_EQ(fcntl(oldA, F_GETFD), -1);
  EXPECT_EQ(cache.inUse(), 2u);
  EXPECT_GE(level(2).fd, 0);
  ASSERT_TRUE(cache.adopt(level(3), openLevel(3)));
  cache.unpin(level(2));

  // a was closed, so b and c go to make room for it; it is opened again from the start.
  const int a = cache.pin(level(1));
  ASSERT_GE(a, 0);
  struct stat status;
  ASSERT_EQ(fstat(a, &status), 0);
  EXPECT_EQ(status.st_ino, level(1).inode);
  EXPECT_LE(cache.inUse(), 2u);
  cache.unpin(level(1));

  // c is reopened level by level; never more than the budget is open.
  const int c = cache.pin(level(3));
  ASSERT_GE(c, 0);
  ASSERT_EQ(fstat(c, &status), 0);
  EXPECT_EQ(status.st_ino, level(3).inode);
  EXPECT_LE(cache.inUse(), 2u);
  cache.unpin(level(3));
}

TEST_F(DescriptorCacheTest, ADirectoryReplacedSinceItWasListedIsNotOpened) {
  DescriptorCache cache(4);
  cache.addRoot(level(0), openLevel(0));
  ASSERT_EQ(rename((top_ + "/a").c_str(), (top_ + "/old").c_str()), 0);
  ASSERT_EQ(mkdir((top_ + "/a").c_str(), 0755), 0);
  EXPECT_EQ(cache.pin(level(1)), -1);
  EXPECT_EQ(cache.inUse(), 0u);
}

TEST_F(DescriptorCacheTest, AReleasedDirectoryIsClosedWhenItsLastUserLetsGo) {
  DescriptorCache cache(4);
  cache.addRoot(level(0), openLevel(0));
  ASSERT_TRUE(cache.reserve());
  ASSERT_TRUE(cache.adopt(level(1), openLevel(1)));
  ASSERT_GE(cache.pin(level(1)), 0);
  cache.release(level(1));
  EXPECT_GE(level(1).fd, 0);  // still in use
  EXPECT_EQ(cache.pin(level(1)), -1);
  cache.unpin(level(1));
  EXPECT_LT(level(1).fd, 0);
  EXPECT_EQ(cache.inUse(), 0u);
  // A descriptor opened for a directory released meanwhile is closed and its room given back.
  ASSERT_TRUE(cache.reserve());
  EXPECT_FALSE(cache.adopt(level(1), openLevel(1)));
  EXPECT_EQ(cache.inUse(), 0u);
}

TEST_F(DescriptorCacheTest, AHoldKeepsOnePinAndOneRoomFromOneDirectoryToTheNext) {
  DescriptorCache cache(4);
  cache.addRoot(level(0), openLevel(0));
  DescriptorCache::Hold hold;
  ASSERT_TRUE(cache.holdFor(hold, level(0)));
  EXPECT_EQ(hold.parentFd, level(0).fd);
  EXPECT_EQ(cache.inUse(), 1u);                // the room for the directory about to be opened
  ASSERT_TRUE(cache.holdFor(hold, level(0)));  // a sibling of the first: nothing more is taken
  EXPECT_EQ(cache.inUse(), 1u);

  // A directory that keeps its descriptor takes the room; the next room is taken with it.
  ASSERT_TRUE(cache.adoptHeld(hold, level(1), openLevel(1)));
  EXPECT_TRUE(hold.reserved);
  EXPECT_EQ(cache.inUse(), 2u);

  // Moving to another parent lets go of the first one's pin and keeps the room.
  ASSERT_TRUE(cache.holdFor(hold, level(1)));
  EXPECT_EQ(hold.parentFd, level(1).fd);
  EXPECT_EQ(level(1).pins, 1);
  EXPECT_EQ(level(0).pins, 1);  // the start's own
  EXPECT_EQ(cache.inUse(), 2u);

  // A parent released while held is closed when the hold lets go.
  cache.release(level(1));
  EXPECT_GE(level(1).fd, 0);
  cache.letGo(hold);
  EXPECT_LT(level(1).fd, 0);
  EXPECT_EQ(cache.inUse(), 0u);
  EXPECT_EQ(hold.parent, nullptr);
}

TEST_F(DescriptorCacheTest, AHoldTakesNoRoomThatWouldCloseAnother) {
  DescriptorCache cache(1);
  cache.addRoot(level(0), openLevel(0));
  DescriptorCache::Hold hold;
  ASSERT_TRUE(cache.holdFor(hold, level(0)));
  ASSERT_TRUE(cache.adoptHeld(hold, level(1), openLevel(1)));
  EXPECT_FALSE(hold.reserved);  // the only room is a's now
  EXPECT_GE(level(1).fd, 0);
  EXPECT_EQ(cache.inUse(), 1u);
  cache.letGo(hold);
  EXPECT_GE(level(1).fd, 0);  // kept for its children
  EXPECT_EQ(cache.inUse(), 1u);
}

TEST_F(DescriptorCacheTest, AStopEndsEveryWait) {
  DescriptorCache cache(1);
  cache.addRoot(level(0), openLevel(0));
  ASSERT_TRUE(cache.reserve());
  ASSERT_TRUE(cache.adopt(level(1), openLevel(1)));
  ASSERT_GE(cache.pin(level(1)), 0);  // the only descriptor is in use: a reserve must wait
  bool reserved = true;
  std::thread waiter([&] { reserved = cache.reserve(); });
  cache.stop();
  waiter.join();
  EXPECT_FALSE(reserved);
  EXPECT_EQ(cache.pin(level(2)), -1);
  cache.unpin(level(1));
}

}  // namespace
}  // namespace vtq
