// The program search path as a command started in a found file's directory would use it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vtq {

// How one host reads its program search path.
struct SearchPathRules {
  char separator = ':';                      // between entries
  bool emptyEntryIsCurrentDirectory = true;  // POSIX shells search "" as "."; cmd.exe skips it
  bool (*isAbsolute)(std::string_view entry) = nullptr;  // an entry that names one directory
};

// True for a POSIX path that begins at the root ("/usr/bin").
bool isAbsolutePosixPath(std::string_view entry);

// True for a Windows path from a drive's root ("C:\Windows", "C:/x") or a share ("\\host\s").
// "\bin" (the current drive's root) and "C:bin" (that drive's current directory) are not.
bool isAbsoluteWindowsPath(std::string_view entry);

// The first entry of `searchPath` that is not an absolute directory, so that a program would be
// looked for relative to the directory a command runs in: "" for an empty entry (where the
// rules say it means the current directory), else the entry as written. Nothing when every
// entry names a directory of its own. Quotes around a Windows entry are not part of it.
std::optional<std::string> firstRelativeSearchPathEntry(std::string_view searchPath,
                                                        const SearchPathRules& rules);

}  // namespace vtq
