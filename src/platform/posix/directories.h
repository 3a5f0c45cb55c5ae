// The rules the POSIX host and its readers share for directories: how one is opened and which
// names no search ever returns.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

namespace vtq {

// The type statfs gives a FUSE file system (FUSE_SUPER_MAGIC).
inline constexpr unsigned long kFuseType = 0x65735546;

// True when a file system of statfs type `type` keeps a directory's inode number for as long as
// the directory exists. FUSE does not always: one without inode numbers of its own (sshfs, most
// network file systems) is numbered by libfuse, which may give a node a new number once the
// kernel has forgotten it, and statfs cannot tell it from one that keeps its own, so no FUSE
// file system is taken to keep them.
bool keepsInodeNumbers(unsigned long type);

// True when a directory of identity (`openedDevice`, `openedInode`), opened by its stored name
// through its parent's handle without following a link, is the one a listing showed there as
// (`device`, `inode`): the same identity, or the same device where the file system does not
// keep inode numbers (then that name's directory is the one, whatever its number now).
bool isListedDirectory(dev_t openedDevice, ino_t openedInode, dev_t device, ino_t inode,
                       bool numbersKept);

// The same for the directory open at `fd` whose status is `opened`: the file system is asked
// whether it keeps inode numbers only when the numbers differ.
bool isListedDirectory(int fd, const struct stat& opened, dev_t device, ino_t inode);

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
