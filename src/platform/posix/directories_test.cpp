/*
 * Checks the inode-number rule for directories at three levels: by file system type, by plain
 * identity values, and on a real temporary directory. The first two are tables that need no file
 * system. The last passes a true status with altered listed numbers, and is skipped on FUSE, where
 * the expected answers differ.
 */
#include "platform/posix/directories.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#ifdef __linux__
#include <sys/statfs.h>
#endif
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace vtq {
namespace {

TEST(PosixDirectoriesTest, OnlyFuseIsTakenToRenumberItsDirectories) {
  // The types are written as literals, so a changed kFuseType fails the first case.
  const struct {
    const char* what;
    unsigned long type;
    bool kept;
  } cases[] = {
      {"FUSE (sshfs and its kind)", 0x65735546, false},
      {"ext4", 0xEF53, true},
      {"tmpfs", 0x01021994, true},
      {"NFS", 0x6969, true},
      {"overlayfs", 0x794c7630, true},
      {"btrfs", 0x9123683E, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(keepsInodeNumbers(c.type), c.kept) << c.what;
  }
}

TEST(PosixDirectoriesTest, ARenumberedDirectoryIsTheListedOneOnlyWhereNumbersAreNotKept) {
  const struct {
    const char* what;
    dev_t openedDevice;
    ino_t openedInode;
    bool numbersKept;
    bool listed;
  } cases[] = {
      {"the same identity", 7, 100, true, true},
      {"the same identity, numbers not kept", 7, 100, false, true},
      {"another number where numbers are kept: replaced", 7, 101, true, false},
      {"another number where they are not: renumbered", 7, 101, false, true},
      {"another device: a mount point now", 8, 100, true, false},
      {"another device where numbers are not kept", 8, 101, false, false},
  };
  // The listed identity is fixed at device 7, inode 100. An opened (7, 101) passes only through
  // !numbersKept, while (8, 101) fails on the device whatever that flag says.
  for (const auto& c : cases) {
    EXPECT_EQ(isListedDirectory(c.openedDevice, c.openedInode, 7, 100, c.numbersKept), c.listed)
        << c.what;
  }
}

// On the file system the tests run on (unless it is FUSE), a directory of another inode number
// than the listed one is not taken for it, and the same one is.
TEST(PosixDirectoriesTest, AnOpenDirectoryIsCheckedByItsFileSystemsRule) {
  const char* base = std::getenv("TMPDIR");
  std::string path =
      std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/vtq-directories-XXXXXX";
  // mkdtemp replaces the X's in place, so path names the new directory from here on.
  ASSERT_NE(mkdtemp(path.data()), nullptr);
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  struct stat status;
  const bool opened = fd >= 0 && fstat(fd, &status) == 0;
  bool fuse = false;
#ifdef __linux__
  struct statfs info;
  fuse = opened && fstatfs(fd, &info) == 0 && static_cast<unsigned long>(info.f_type) == kFuseType;
#endif
  if (opened && !fuse) {
    EXPECT_TRUE(isListedDirectory(fd, status, status.st_dev, status.st_ino));
    EXPECT_FALSE(isListedDirectory(fd, status, status.st_dev + 1, status.st_ino));
    // Only this call gets as far as asking the file system; the two above are settled by device
    // and inode alone.
    EXPECT_FALSE(isListedDirectory(fd, status, status.st_dev, status.st_ino + 1));
  }
  if (fd >= 0) {
    close(fd);
  }
  // The directory is closed and removed before the fatal assertion and the skip, since both leave
  // the test at once.
  rmdir(path.c_str());
  ASSERT_TRUE(opened) << path;
  if (fuse) {
    GTEST_SKIP() << "TMPDIR is on FUSE";
  }
}

}  // namespace
}  // namespace vtq
