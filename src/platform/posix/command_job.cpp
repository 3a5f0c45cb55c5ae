#include "platform/posix/command_job.h"

#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <initializer_list>

namespace vtq {
namespace {

constexpr int kForwarded[4] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};

// What the handler needs: plain data, set while the signals are held back.
volatile std::sig_atomic_t gCommandGroup = 0;  // 0: no command runs
volatile std::sig_atomic_t gCommandTerminal = -1;

void blockStopForTerminalWrites(sigset_t& before) {
  sigset_t ttou;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  pthread_sigmask(SIG_BLOCK, &ttou, &before);
}

extern "C" void passToCommandAndEnd(int signal) {
  const pid_t group = static_cast<pid_t>(gCommandGroup);
  if (group > 0) {
    kill(-group, signal);
  }
  if (gCommandTerminal >= 0) {
    sigset_t before;
    blockStopForTerminalWrites(before);
    tcsetpgrp(static_cast<int>(gCommandTerminal), getpgrp());  // the shell gets it back from us
  }
  struct sigaction standard = {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  sigaction(signal, &standard, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  raise(signal);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);  // ends the process here
}

bool isKeyboardBreak(int status) {
  return WIFSIGNALED(status) && (WTERMSIG(status) == SIGINT || WTERMSIG(status) == SIGQUIT);
}

bool stopsAreIgnored() {
  struct sigaction current = {};
  sigaction(SIGTSTP, nullptr, &current);
  return current.sa_handler == SIG_IGN;
}

}  // namespace

ForwardedSignals::ForwardedSignals() {
  sigset_t held;
  sigemptyset(&held);
  for (int signal : kForwarded) {
    sigaddset(&held, signal);
  }
  pthread_sigmask(SIG_BLOCK, &held, &before_);
  for (int i = 0; i < 4; ++i) {
    sigaction(kForwarded[i], nullptr, &previous_[i]);
    // A signal the process ignores (nohup) stays ignored, in the command too.
    if (previous_[i].sa_handler != SIG_DFL || (previous_[i].sa_flags & SA_SIGINFO)) {
      continue;
    }
    struct sigaction handler = {};
    handler.sa_handler = passToCommandAndEnd;
    sigfillset(&handler.sa_mask);
    sigaction(kForwarded[i], &handler, nullptr);
    replaced_[i] = true;
  }
}

void ForwardedSignals::commandStarted(pid_t group, int terminalFd) {
  gCommandGroup = group;
  gCommandTerminal = group > 0 ? terminalFd : -1;
  pthread_sigmask(SIG_SETMASK, &before_, nullptr);
}

ForwardedSignals::~ForwardedSignals() {
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, nullptr);
  gCommandGroup = 0;
  gCommandTerminal = -1;
  for (int i = 0; i < 4; ++i) {
    if (replaced_[i]) {
      sigaction(kForwarded[i], &previous_[i], nullptr);
    }
  }
  pthread_sigmask(SIG_SETMASK, &before_, nullptr);
}

int terminalHeldByThisProcess() {
  for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (isatty(fd) && tcgetpgrp(fd) == getpgrp()) {
      return fd;
    }
  }
  return -1;
}

void giveTerminal(int terminalFd, pid_t group) {
  if (terminalFd < 0) {
    return;
  }
  sigset_t before;
  blockStopForTerminalWrites(before);
  tcsetpgrp(terminalFd, group);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

int waitForCommand(pid_t child, int terminalFd) {
  const int options = stopsAreIgnored() ? 0 : WUNTRACED;
  int status = 0;
  while (true) {
    if (waitpid(child, &status, options) < 0) {
      if (errno == EINTR) {
        continue;
      }
      break;
    }
    if (!WIFSTOPPED(status)) {
      break;
    }
    giveTerminal(terminalFd, getpgrp());
    raise(SIGTSTP);  // stops here until the shell continues this process
    terminalFd = terminalHeldByThisProcess();
    giveTerminal(terminalFd, child);
    kill(-child, SIGCONT);
  }
  giveTerminal(terminalFd, getpgrp());
  if (terminalFd >= 0 && isKeyboardBreak(status)) {
    raise(WTERMSIG(status));
  }
  return status;
}

}  // namespace vtq
