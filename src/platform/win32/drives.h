// Drives of the Win32 host and where the process stands on them. Drive letters are Windows' own;
// the walk opens a drive's root and goes down from there by names, so that nothing depends on
// the hidden "=X:" variables in which cmd.exe keeps each drive's directory (Wine has none).
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>

#include "platform/platform.h"

namespace vtq::win32 {

class Win32Directory;

// The attribute byte of an entry with the host's attributes `hostAttributes`: the low byte,
// except that a directory's read-only and archive bits are dropped (on Windows they do not mean
// what DOS meant: Explorer sets read-only on customised folders), FILE_ATTRIBUTE_NORMAL (no
// attribute at all) is dropped, and a link (isLink: a symbolic link or a junction, as the reparse
// tag `reparseTag` says) carries the system bit, so that links are never followed. Any other
// reparse point keeps the attributes of the file or folder it stands for.
std::uint8_t dosAttribute(std::uint32_t hostAttributes, std::uint32_t reparseTag = 0);

// Opens the root of drive `drive` (0 = A). Fails (kFault, "X:\" and Windows' reason) when Windows
// has no root there or cannot open it.
OpenedDirectory openDriveRoot(int drive);

// The process's current directory as a drive and the names from its root, each as stored (the
// process keeps the case it was typed with), links among them marked. Nothing when it has no
// drive letter (a UNC path).
std::optional<HostLocation> processLocation();

// What the file system says the open `handle` is: its volume's serial number and its file index.
// Under Wine the serial number costs a call to another process, so this is asked only where a
// read cannot tell. Nothing when Windows does not tell it.
std::optional<DirectoryIdentity> identityOfHandle(HANDLE handle);

// Opens the process's current directory, so that the directory itself is held from the start.
OpenedDirectory openProcessDirectory();

// Makes `directory` the process's current directory again by its path, then checks through the
// current directory itself that it is the one held. The failure, when either step fails.
std::optional<EntryFailure> makeCurrent(const Win32Directory& directory);

}  // namespace vtq::win32
