// How a found file name is written into a command line so that it stands for one file only.
// Pure text functions, host-neutral, so that every build tests both rule sets.
#pragma once

#include <string>
#include <string_view>

namespace vtq {

// POSIX shell: a name of ASCII letters, digits and "._+-,:@%" as it is; any other in single
// quotes with each "'" written as '\''; a name beginning with "-" prefixed by "./".
std::string quoteForPosixShell(std::string_view name);

// cmd.exe: a name of ASCII letters, digits and "._-" as it is; any other in double quotes
// (Windows names cannot hold '"').
std::string quoteForCmd(std::string_view name);

}  // namespace vtq
