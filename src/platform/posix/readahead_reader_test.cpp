#include "platform/posix/readahead_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/posix/test_directory.h"

namespace vtq {
namespace {

// "name:attribute" of every entry, in find order.
std::string describe(std::vector<FoundEntry> entries) {
  std::sort(entries.begin(), entries.end(),
            [](const FoundEntry& a, const FoundEntry& b) { return nameLess(a.name, b.name); });
  std::string text;
  for (const FoundEntry& entry : entries) {
    text += (text.empty() ? "" : " ") + entry.name + ":" + std::to_string(entry.attribute);
  }
  return text;
}

class DirectoryPreparerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    top_ = makeTestDirectory("vtq-preparer");
    ASSERT_FALSE(top_.empty());
    for (const char* directory : {"/d", "/d/Sub", "/d/_first", "/d/.hid", "/d/ro", "/d/leaf"}) {
      ASSERT_EQ(mkdir((top_ + directory).c_str(), 0755), 0) << directory;
    }
    ASSERT_EQ(chmod((top_ + "/d/ro").c_str(), 0555), 0);
    for (const char* file : {"/d/b.TXT", "/d/a.txt", "/d/x.c", "/d/.h.txt", "/d/both.txt.c"}) {
      close(open((top_ + file).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    }
    ASSERT_EQ(truncate((top_ + "/d/a.txt").c_str(), 5), 0);
    ASSERT_EQ(symlink("Sub", (top_ + "/d/link").c_str()), 0);
    parent_ = open(top_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat status;
    ASSERT_EQ(fstat(parent_, &status), 0);
    device_ = status.st_dev;
  }

  ino_t inodeOf(const std::string& relative) const {
    struct stat status = {};
    lstat((top_ + relative).c_str(), &status);
    return status.st_ino;
  }

  void TearDown() override {
    close(parent_);
    EXPECT_TRUE(removeTestDirectory(top_));
  }

  std::string top_;
  int parent_ = -1;
  dev_t device_ = 0;
  std::atomic<bool> stop_{false};
};

// The listing the walk asks for, and the children it enters, by the walk's own rule.
TEST_F(DirectoryPreparerTest, PreparesTheListingAndTheChildrenTheWalkEnters) {
  const std::vector<WildcardPattern> patterns = {WildcardPattern("*.TXT"), WildcardPattern("*.C")};
  DirectoryPreparer preparer(patterns);
  PreparedDirectory prepared;
  int fd = -1;
  ASSERT_EQ(preparer.prepareChild(parent_, "d", device_, inodeOf("/d"), stop_, prepared, fd),
            DirectoryPreparer::Result::kReady);
  EXPECT_GE(fd, 0);  // kept for its children
  close(fd);
  // Every directory; the files that match (hidden with their bit); the link to a directory
  // matches nothing.
  EXPECT_EQ(describe(prepared.entries.expanded()),
            ".h.txt:2 .hid:18 _first:16 a.txt:0 b.TXT:0 both.txt.c:0 leaf:16 ro:16 Sub:16 x.c:0");
  std::string children;
  for (const ReadAheadChild& child : prepared.children) {
    children += child.name + " ";
  }
  // .hid is hidden: never entered; ro, without write bits, is entered like any other.
  EXPECT_EQ(children, "_first leaf ro Sub ");
  EXPECT_EQ(prepared.children[3].inode, inodeOf("/d/Sub"));
  EXPECT_EQ(prepared.size, 14u);  // 10 entries and 4 children
  EXPECT_EQ(preparer.directoryReads(), 1u);
}

TEST_F(DirectoryPreparerTest, LeavesNothingOpenBelowALeafAndTellsAMissingDirectory) {
  const std::vector<WildcardPattern> patterns = {WildcardPattern("*.*")};
  DirectoryPreparer preparer(patterns);
  PreparedDirectory prepared;
  int fd = 99;
  const int d = open((top_ + "/d").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  EXPECT_EQ(preparer.prepareChild(d, "leaf", device_, inodeOf("/d/leaf"), stop_, prepared, fd),
            DirectoryPreparer::Result::kReady);
  EXPECT_EQ(fd, -1);
  EXPECT_EQ(prepared.size, 0u);
  const struct {
    const char* name;
    ino_t inode;
  } failing[] = {
      {"gone", 1},
      {"a.txt", inodeOf("/d/a.txt")},
      {"link", inodeOf("/d/Sub")},  // a link is never followed
      {"Sub", inodeOf("/d/leaf")},  // another directory than the one listed
  };
  for (const auto& c : failing) {
    EXPECT_EQ(preparer.prepareChild(d, c.name, device_, c.inode, stop_, prepared, fd),
              DirectoryPreparer::Result::kFailed)
        << c.name;
    EXPECT_EQ(fd, -1) << c.name;
  }
  close(d);
}

}  // namespace
}  // namespace vtq
