// Running a command line: directly when it is one plain program, else through the host's shell.
#pragma once

#include <string>

namespace vtq {

// Runs `line` in the directory open at `directoryFd`, with this process's standard streams, and
// waits for it to end. A simple command of a program found on PATH (see simpleCommandWords)
// starts that program with the same words and environment the shell would give it, saving the
// shell's own start; any other line, and any line whose program cannot be started directly, runs
// as `shell -c line`. False when the shell could not be started (missing, not executable, or the
// directory cannot be entered); the command's own exit status is not examined. No signal
// handler is installed: a keyboard break ends the command and this process together.
bool runCommandLine(const std::string& shell, const std::string& line, int directoryFd);

// Runs `line` as `shell -c line` as runCommandLine does, never starting the program directly.
bool runThroughShell(const std::string& shell, const std::string& line, int directoryFd);

}  // namespace vtq
