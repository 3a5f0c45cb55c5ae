// Running a command line through the host's shell.
#pragma once

#include <string>

namespace vtq {

// Runs `line` as `shell -c line` in the directory open at `directoryFd`, with this process's
// standard streams and environment, and waits for it to end. False when the shell could not
// be started (missing, not executable, or the directory cannot be entered); the command's own
// exit status is not examined. No signal handler is installed: a keyboard break ends the
// command and this process together.
bool runThroughShell(const std::string& shell, const std::string& line, int directoryFd);

}  // namespace vtq
