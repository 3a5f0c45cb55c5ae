#include "platform/posix/process.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/posix/command_job.h"
#include "platform/posix/simple_command.h"

extern char** environ;

namespace vtq {
namespace {

#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 29))
#define VTQ_SPAWN_HAS_FCHDIR 1
#endif
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 35))
#define VTQ_SPAWN_HAS_TCSETPGRP 1
#endif

// One of posix_spawn's setting objects, made ready on construction and freed on every path out.
template <typename Settings, int (*initialise)(Settings*), int (*destroy)(Settings*)>
class SpawnSettings {
 public:
  SpawnSettings() { ready_ = initialise(&settings_) == 0; }
  ~SpawnSettings() {
    if (ready_) {
      destroy(&settings_);
    }
  }
  SpawnSettings(const SpawnSettings&) = delete;
  SpawnSettings& operator=(const SpawnSettings&) = delete;

  bool ready() const { return ready_; }
  Settings* get() { return &settings_; }

 private:
  Settings settings_;
  bool ready_ = false;
};

using SpawnActions = SpawnSettings<posix_spawn_file_actions_t, posix_spawn_file_actions_init,
                                   posix_spawn_file_actions_destroy>;
using SpawnAttributes =
    SpawnSettings<posix_spawnattr_t, posix_spawnattr_init, posix_spawnattr_destroy>;

// The command as a process group of its own, started with `mask` as its signal mask.
int prepareJob(SpawnAttributes& attributes, const sigset_t& mask) {
  if (!attributes.ready()) {
    return ENOMEM;
  }
  if (const int error = posix_spawnattr_setpgroup(attributes.get(), 0)) {
    return error;
  }
  if (const int error = posix_spawnattr_setsigmask(attributes.get(), &mask)) {
    return error;
  }
  const short flags = POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK;
  return posix_spawnattr_setflags(attributes.get(), flags);
}

int prepareActions(SpawnActions& actions, int directoryFd, int terminalFd) {
  if (!actions.ready()) {
    return ENOMEM;
  }
#ifdef VTQ_SPAWN_HAS_TCSETPGRP
  // The child takes the terminal before it runs anything, so that it never reads it from the
  // background; the parent gives it too, for the hosts without this action.
  if (terminalFd >= 0) {
    if (const int error = posix_spawn_file_actions_addtcsetpgrp_np(actions.get(), terminalFd)) {
      return error;
    }
  }
#else
  (void)terminalFd;
#endif
#ifdef VTQ_SPAWN_HAS_FCHDIR
  // The child enters the directory itself, so this process's own directory never changes.
  return posix_spawn_file_actions_addfchdir_np(actions.get(), directoryFd);
#else
  return fchdir(directoryFd) == 0 ? 0 : errno;
#endif
}

// Starts `program` with `arguments` (null-terminated) and `environment` in the directory open at
// `directoryFd` as a job of its own (command_job.h), and waits for it.
CommandStart spawnAndWait(const char* program, char* const* arguments, char* const* environment,
                          int directoryFd) {
  ForwardedSignals signals;
  const int terminalFd = terminalHeldByThisProcess();
  SpawnAttributes attributes;
  SpawnActions actions;
  if (const int error = prepareJob(attributes, signals.commandMask())) {
    return {error};
  }
  if (const int error = prepareActions(actions, directoryFd, terminalFd)) {
    return {error};
  }
  pid_t child = 0;
  // posix_spawn reports a program that cannot be executed as an error, not as a child's exit.
  if (const int error =
          posix_spawn(&child, program, actions.get(), attributes.get(), arguments, environment)) {
    signals.commandStarted(0, -1);
    return {error};
  }
  giveTerminal(terminalFd, child);
  signals.commandStarted(child, terminalFd);
  const int status = waitForCommand(child, terminalFd);
  CommandStart start;
  start.programNotStarted =
      WIFEXITED(status) && (WEXITSTATUS(status) == 126 || WEXITSTATUS(status) == 127);
  return start;
}

bool isExecutableFile(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
         access(path.c_str(), X_OK) == 0;
}

// The program the shell's PATH search finds for `name`. Nothing where the shell might choose
// otherwise: PATH unset or holding a relative directory (relative to the match's directory),
// or a first candidate that is not an executable file (the shell would report it).
std::optional<std::string> findOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) {
    return std::nullopt;
  }
  std::string_view rest(path);
  while (true) {
    const std::size_t colon = rest.find(':');
    const std::string_view directory = rest.substr(0, colon);
    if (directory.empty() || directory.front() != '/') {
      return std::nullopt;
    }
    std::string candidate(directory);
    candidate += '/';
    candidate += name;
    struct stat status;
    if (stat(candidate.c_str(), &status) == 0) {
      return isExecutableFile(candidate) ? std::optional<std::string>(candidate) : std::nullopt;
    }
    if (errno != ENOENT && errno != ENOTDIR) {
      return std::nullopt;
    }
    if (colon == std::string_view::npos) {
      return std::nullopt;
    }
    rest.remove_prefix(colon + 1);
  }
}

bool isShellName(std::string_view name) {
  if (name.empty() || (name.front() >= '0' && name.front() <= '9')) {
    return false;
  }
  for (char c : name) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!letter && !(c >= '0' && c <= '9') && c != '_') {
      return false;
    }
  }
  return true;
}

// The physical path of the directory open at `fd`, as the shell's getcwd would give it.
std::optional<std::string> physicalPath(int fd) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  std::string path(PATH_MAX, '\0');
  const ssize_t length = readlink(link, path.data(), path.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= path.size() || path.front() != '/') {
    return std::nullopt;
  }
  path.resize(static_cast<std::size_t>(length));
  return path;
}

bool namesDirectory(const char* path, int fd) {
  struct stat named;
  struct stat open;
  return path != nullptr && path[0] == '/' && stat(path, &named) == 0 && fstat(fd, &open) == 0 &&
         named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}

// The environment the shell passes to a program it starts in the directory open at
// `directoryFd`: only variables with names the shell can hold, and PWD naming that directory
// (kept when it already does, else its physical path). Nothing when the shell would change more
// than that (IFS, OPTIND and PPID are set by the shell itself).
std::optional<std::vector<std::string>> shellEnvironment(int directoryFd) {
  std::vector<std::string> environment;
  const char* pwd = std::getenv("PWD");
  if (namesDirectory(pwd, directoryFd)) {
    environment.push_back(std::string("PWD=") + pwd);
  } else if (const auto here = physicalPath(directoryFd)) {
    environment.push_back("PWD=" + *here);
  } else {
    return std::nullopt;
  }
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    const std::size_t equals = text.find('=');
    const std::string_view name = text.substr(0, equals);
    if (name == "IFS" || name == "OPTIND" || name == "PPID") {
      return std::nullopt;
    }
    if (equals != std::string_view::npos && isShellName(name) && name != "PWD") {
      environment.emplace_back(text);
    }
  }
  return environment;
}

std::vector<char*> pointersTo(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  pointers.reserve(texts.size() + 1);
  for (std::string& text : texts) {
    pointers.push_back(text.data());
  }
  pointers.push_back(nullptr);
  return pointers;
}

// Starts the program of a simple command line directly. Nothing when the line needs the shell or
// the program is a script only a shell runs (the shell then runs it).
std::optional<CommandStart> runDirectly(const std::string& line, int directoryFd) {
  auto words = simpleCommandWords(line);
  if (!words) {
    return std::nullopt;
  }
  const auto program = findOnPath(words->front());
  if (!program) {
    return std::nullopt;
  }
  auto environment = shellEnvironment(directoryFd);
  if (!environment) {
    return std::nullopt;
  }
  const std::vector<char*> arguments = pointersTo(*words);
  const std::vector<char*> variables = pointersTo(*environment);
  CommandStart start =
      spawnAndWait(program->c_str(), arguments.data(), variables.data(), directoryFd);
  if (start.error == ENOEXEC) {
    return std::nullopt;
  }
  start.programNotStarted = false;  // the program's own status, whatever it is
  return start;
}

}  // namespace

CommandStart runThroughShell(const std::string& shell, const std::string& line, int directoryFd) {
  char name[] = "sh";
  char option[] = "-c";
  char* const arguments[] = {name, option, const_cast<char*>(line.c_str()), nullptr};
  return spawnAndWait(shell.c_str(), arguments, environ, directoryFd);
}

CommandStart runCommandLine(const std::string& shell, const std::string& line, int directoryFd) {
  // Only where the shell itself could run: a missing shell runs nothing, as it always has.
  if (isExecutableFile(shell)) {
    if (const std::optional<CommandStart> direct = runDirectly(line, directoryFd)) {
      return *direct;
    }
  }
  return runThroughShell(shell, line, directoryFd);
}

}  // namespace vtq
