/*
 * Opens a directory for listing, falling back to a lookup-only descriptor when permission to read
 * it is refused.
 */
#include "platform/posix/directories.h"

#include <fcntl.h>

#include <cerrno>

namespace vtq {

int openDirectory(int parent, const char* name, int& error, bool followLinks) {
  const int linkFlag = followLinks ? 0 : O_NOFOLLOW;
  int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | linkFlag);
#ifdef O_PATH
  if (fd < 0 && errno == EACCES) {
    // O_PATH needs no read permission on the directory itself, so one with mode 0311 still opens.
    fd = openat(parent, name, O_PATH | O_DIRECTORY | O_CLOEXEC | linkFlag);
  }
#endif
  error = fd < 0 ? errno : 0;
  return fd;
}

}  // namespace vtq
