#include "platform/posix/process.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace vtq {
namespace {

#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 29))
#define VTQ_SPAWN_HAS_FCHDIR 1
#endif

// Frees the spawn's file actions on every path out.
class SpawnActions {
 public:
  SpawnActions() { ready_ = posix_spawn_file_actions_init(&actions_) == 0; }
  ~SpawnActions() {
    if (ready_) {
      posix_spawn_file_actions_destroy(&actions_);
    }
  }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;

  bool ready() const { return ready_; }
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
  bool ready_ = false;
};

}  // namespace

bool runThroughShell(const std::string& shell, const std::string& line, int directoryFd) {
  SpawnActions actions;
  if (!actions.ready()) {
    return false;
  }
#ifdef VTQ_SPAWN_HAS_FCHDIR
  // The child enters the directory itself, so this process's own directory never changes.
  if (posix_spawn_file_actions_addfchdir_np(actions.get(), directoryFd) != 0) {
    return false;
  }
#else
  if (fchdir(directoryFd) != 0) {
    return false;
  }
#endif
  char name[] = "sh";
  char option[] = "-c";
  char* const arguments[] = {name, option, const_cast<char*>(line.c_str()), nullptr};
  pid_t child = 0;
  // posix_spawn reports a shell that cannot be executed as an error, not as a child's exit 127.
  if (posix_spawn(&child, shell.c_str(), actions.get(), nullptr, arguments, environ) != 0) {
    return false;
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return true;
}

}  // namespace vtq
