#include "platform/posix/directories.h"

#include <fcntl.h>

#include <cerrno>

namespace vtq {

int openDirectory(int parent, const char* name, int& error) {
  int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
#ifdef O_PATH
  if (fd < 0 && errno == EACCES) {
    fd = openat(parent, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  }
#endif
  error = fd < 0 ? errno : 0;
  return fd;
}

}  // namespace vtq
