#include "platform/posix/readahead_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <vector>

namespace vtq {
namespace {

std::string namesOf(const std::vector<FoundEntry>& pending) {
  std::string text;
  for (auto it = pending.rbegin(); it != pending.rend(); ++it) {  // the next one is last
    text += (text.empty() ? "" : " ") + it->name;
  }
  return text;
}

class DirectoryPreparerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vtq-preparer-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    top_ = pattern;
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

  void TearDown() override {
    close(parent_);
    EXPECT_EQ(std::system(("chmod -R u+w " + top_ + "; rm -rf " + top_).c_str()), 0);
  }

  std::string top_;
  int parent_ = -1;
  dev_t device_ = 0;
  std::atomic<bool> stop_{false};
};

TEST_F(DirectoryPreparerTest, PreparesEverySearchTheWalkMakesThere) {
  const std::vector<WildcardPattern> patterns = {WildcardPattern("*.TXT"), WildcardPattern("*.C")};
  DirectoryPreparer preparer(patterns);
  PreparedDirectory prepared;
  int fd = -1;
  ASSERT_EQ(preparer.prepareChild(parent_, "d", device_, stop_, prepared, fd),
            DirectoryPreparer::Result::kReady);
  EXPECT_GE(fd, 0);  // kept for its children
  close(fd);
  ASSERT_EQ(prepared.matches.size(), 2u);
  EXPECT_EQ(namesOf(prepared.matches[0]), "a.txt b.TXT");  // hidden ones left out
  EXPECT_EQ(prepared.matches[0].back().size, 5u);
  EXPECT_EQ(namesOf(prepared.matches[1]), "both.txt.c x.c");
  EXPECT_EQ(namesOf(prepared.directories), "_first leaf ro Sub");  // no files, no link
  std::string children;
  for (const ReadAheadChild& child : prepared.children) {
    children += child.name + " ";
  }
  EXPECT_EQ(children, "_first leaf Sub ");  // ro is read-only: never entered
  EXPECT_EQ(prepared.entries, 8u);
  EXPECT_EQ(preparer.directoryReads(), 1u);
}

TEST_F(DirectoryPreparerTest, LeavesNothingOpenBelowALeafAndTellsAMissingDirectory) {
  const std::vector<WildcardPattern> patterns = {WildcardPattern("*.*")};
  DirectoryPreparer preparer(patterns);
  PreparedDirectory prepared;
  int fd = 99;
  const int d = open((top_ + "/d").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  EXPECT_EQ(preparer.prepareChild(d, "leaf", device_, stop_, prepared, fd),
            DirectoryPreparer::Result::kReady);
  EXPECT_EQ(fd, -1);
  EXPECT_EQ(prepared.entries, 0u);
  EXPECT_EQ(preparer.prepareChild(d, "gone", device_, stop_, prepared, fd),
            DirectoryPreparer::Result::kFailed);
  EXPECT_EQ(preparer.prepareChild(d, "a.txt", device_, stop_, prepared, fd),
            DirectoryPreparer::Result::kFailed);
  close(d);
}

}  // namespace
}  // namespace vtq
