// Running a command line: directly when it is one plain program, else through the host's shell.
#pragma once

#include <string>

namespace vtq {

// How starting a command went: `error` is 0 when it ran (whatever its own exit status), else
// the errno of the step that failed (EAGAIN with no process left, E2BIG for a line too long).
struct CommandStart {
  int error = 0;
  // The shell ran but ended with the status it gives when it could not start the program
  // (126 or 127), which is also what a program too long to start gets from it.
  bool programNotStarted = false;
  bool started() const { return error == 0; }
};

// Runs `line` in the directory open at `directoryFd`, with this process's standard streams, and
// waits for it to end. A simple command of a program found on PATH (see simpleCommandWords)
// starts that program with the same words and environment the shell would give it, saving the
// shell's own start; any other line runs as `shell -c line`. A direct start that fails is not
// tried again through the shell, which would fail the same way (E2BIG: too long beside the
// environment) and only say so from inside, unless the program is a script without "#!"
// (ENOEXEC), which only a shell runs. Fails when the program or the shell could not be started
// (missing, not executable, no process or memory left, too long, or the directory cannot be
// entered); the command's own exit status is not examined, the shell's only for
// programNotStarted.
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
