// A running command as a job of its own: its process group, the terminal while it runs, and the
// signals that end this process passed on to it first.
#pragma once

#include <signal.h>
#include <sys/types.h>

namespace vtq {

// For the lifetime of the object: the hang-up, termination, break and quit signals are held back
// until commandStarted names the command's process group, and from then on each of them that
// would end this process (those not ignored or handled already) is first sent to that group.
// The signal then ends this process as it would have without a command. Afterwards everything
// is as it was.
class ForwardedSignals {
 public:
  ForwardedSignals();
  ~ForwardedSignals();
  ForwardedSignals(const ForwardedSignals&) = delete;
  ForwardedSignals& operator=(const ForwardedSignals&) = delete;

  // The signal mask the command must start with: this process's own before the object held the
  // signals back.
  const sigset_t& commandMask() const { return before_; }

  // The command runs as process group `group` (0: it could not be started), and, where
  // `terminalFd` is not -1, holds that terminal: signals held back are delivered now.
  void commandStarted(pid_t group, int terminalFd);

 private:
  sigset_t before_;
  struct sigaction previous_[4];
  bool replaced_[4] = {};
};

// The descriptor of a standard stream (input, else output, else error) that is a terminal whose
// foreground process group is this process's, so that a command may be given it; -1 when none is.
int terminalHeldByThisProcess();

// Makes `group` the foreground process group of the terminal at `terminalFd`, as a background
// process may (the stop for writing to the terminal is held back meanwhile).
void giveTerminal(int terminalFd, pid_t group);

// Waits for the command `child` (leader of its own group) to end; its wait status. When the
// command is stopped (the suspend key), the terminal goes back to this process's group, this
// process stops beside it, and once both are continued the command gets the terminal again and
// is continued. `terminalFd` is the terminal the command holds, or -1. Afterwards the terminal
// is this process's group's again; a break or quit from the keyboard that ended the command
// ends this process too, as it would have ended both had they shared a group.
int waitForCommand(pid_t child, int terminalFd);

}  // namespace vtq
