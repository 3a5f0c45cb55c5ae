// Running a command line: directly when it is one plain program, else through the host's shell.
#pragma once

#include <string>

namespace vtq {

// How starting a command went: `error` is 0 when it ran (whatever its own exit status), else
// the errno of the step that failed (EAGAIN with no process left, E2BIG for a line too long).
struct CommandStart {
  int error = 0;
  bool started() const { return error == 0; }
};

// Runs `line` in the directory open at `directoryFd`, with this process's standard streams, and
// waits for it to end. A simple command of a program found on PATH (see simpleCommandWords)
// starts that program with the same words and environment the shell would give it, saving the
// shell's own start; any other line, and any line whose program cannot be started directly, runs
// as `shell -c line`. Fails when the shell could not be started (missing, not executable, no
// process or memory left, or the directory cannot be entered); the command's own exit status is
// not examined.
//
// The command runs in a process group of its own, which holds the terminal while it runs when
// this process held it, so that the keys for a break or a stop reach the command and whatever
// it starts. A hang-up, a termination or a break sent to this process meanwhile is passed to
// that whole group before this process ends by it; a break or quit that ended the command from
// the keyboard ends this process too, and a command stopped from the keyboard stops it beside
// it until both are continued.
CommandStart runCommandLine(const std::string& shell, const std::string& line, int directoryFd);

// Runs `line` as `shell -c line` as runCommandLine does, never starting the program directly.
CommandStart runThroughShell(const std::string& shell, const std::string& line, int directoryFd);

}  // namespace vtq
