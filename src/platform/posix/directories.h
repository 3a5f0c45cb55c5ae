// The rules the POSIX host and its readers share for directories: how one is opened and which
// names no search ever returns.
#pragma once

namespace vtq {

// Opens the directory `name` of the directory open at `parent` (AT_FDCWD: the process's current
// directory) for listing and lookups, through a symbolic link only when `followLinks` says so
// (names the user typed; the walk never follows one). A directory that may be searched but not
// listed is opened for lookups only where the host allows that; its listing then reads as
// empty. -1, with `error` set, when it cannot be opened.
int openDirectory(int parent, const char* name, int& error, bool followLinks = false);

// True for a hidden name (a leading "."), which no search returns.
inline bool isHiddenName(const char* name) {
  return name[0] == '.';
}

}  // namespace vtq
