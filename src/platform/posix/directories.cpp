/*
 * Opens directories by name under a parent handle, and decides whether an opened one is still the
 * entry a listing showed.
 */
#include "platform/posix/directories.h"

#include <fcntl.h>

#include <cerrno>

#ifdef __linux__
#include <sys/statfs.h>
#endif

namespace vtq {

bool keepsInodeNumbers(unsigned long type) {
  return type != kFuseType;
}

bool isListedDirectory(dev_t openedDevice, ino_t openedInode, dev_t device, ino_t inode,
                       bool numbersKept) {
  return openedDevice == device && (openedInode == inode || !numbersKept);
}

bool isListedDirectory(int fd, const struct stat& opened, dev_t device, ino_t inode) {
  if (opened.st_dev != device || opened.st_ino == inode) {
    return opened.st_dev == device;
  }
#ifdef __linux__
  // A round trip to the server on a network file system, so only once the numbers differ.
  struct statfs info;
  // A failed fstatfs counts as numbers kept, so a directory whose inode number differs is then
  // refused.
  const bool numbersKept =
      fstatfs(fd, &info) != 0 || keepsInodeNumbers(static_cast<unsigned long>(info.f_type));
#else
  (void)fd;
  const bool numbersKept = true;
#endif
  return isListedDirectory(opened.st_dev, opened.st_ino, device, inode, numbersKept);
}

int openDirectory(int parent, const char* name, int& error, bool followLinks) {
  const int linkFlag = followLinks ? 0 : O_NOFOLLOW;
  int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | linkFlag);
#ifdef O_PATH
  // O_PATH needs no read permission on the directory itself, so one that grants only search still
  // yields a handle; other errors are not retried.
  if (fd < 0 && errno == EACCES) {
    fd = openat(parent, name, O_PATH | O_DIRECTORY | O_CLOEXEC | linkFlag);
  }
#endif
  // After a failed retry this is the retry's errno, not the first EACCES.
  error = fd < 0 ? errno : 0;
  return fd;
}

}  // namespace vtq
