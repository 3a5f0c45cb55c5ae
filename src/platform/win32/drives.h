// Drives, directories and directory searches of the Win32 host. Drive letters are Windows' own;
// vtq keeps each drive's current directory itself, as DOS did, because the hidden "=X:"
// variables that cmd.exe keeps are not kept by every Windows (Wine has none).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace vtq::win32 {

// The attribute byte of an entry with the host's attributes `hostAttributes`: the low byte,
// except that a directory's read-only and archive bits are dropped (on Windows they do not mean
// what DOS meant: Explorer sets read-only on customised folders), FILE_ATTRIBUTE_NORMAL (no
// attribute at all) is dropped, and a link (isLink: a symbolic link or a junction, as the reparse
// tag `reparseTag` says) carries the system bit, so that links are never followed. Any other
// reparse point keeps the attributes of the file or folder it stands for.
std::uint8_t dosAttribute(std::uint32_t hostAttributes, std::uint32_t reparseTag = 0);

// A directory text in host form for Win32 calls: "C:\" at the root, "C:\dir\sub" below it.
std::wstring hostPath(char drive, std::string_view directory);

// The drive table: the current drive and the current directory of every drive ("\" or
// "\dir\sub", names in their stored case).
class DriveTable {
 public:
  DriveTable();

  // Takes the process's current directory as the start drive and its directory. False when it
  // has no drive letter (a UNC path), which leaves no drive current.
  bool loadFromProcess();

  // Makes `drive` (0 = A) current. False, with nothing changed, when Windows has no root there.
  bool select(int drive);

  // Changes the current drive's directory: "\PATH" from its root (names found as typed, then
  // upper-cased, then ignoring case; "." and ".." steps allowed, never above the root; links
  // followed, since a start directory may lie under one, and named as the links), one
  // subdirectory name (found the same way; never a link, so that the walk never leaves the
  // tree), "." or ".." (which fails at the root, and otherwise drops the last name, retracing the
  // way in). False, with nothing changed, when there is no such directory.
  bool changeDirectory(std::string_view path);

  // Enters the subdirectory `name` of the current directory, known to be stored exactly so: the
  // walk found it there a moment ago, and its caller has checked that it still stands.
  void enterStored(const std::string& name);

  // The host form of the current directory's parent; empty at the root or with no drive.
  std::wstring parentHostPath() const;

  // Remembers the current drive and its directory (stored names) for restoreLocation.
  void saveLocation();

  // Makes the remembered drive and directory current again, by the remembered text as it is.
  // False when nothing was remembered or that directory is gone.
  bool restoreLocation();

  // "C:\" or "C:\dir\sub"; nothing when no drive is current.
  std::optional<std::string> current() const;

  // The current directory in host form; empty when no drive is current.
  std::wstring currentHostPath() const;

  // Makes the process's own directory the current drive's. False when Windows refuses it (the
  // directory is gone, or its path is too long for a process directory).
  bool applyToProcess() const;

 private:
  std::optional<std::string> resolveAbsolute(std::string_view path) const;

  std::array<std::string, 26> directories_;
  int current_ = -1;
  int savedDrive_ = -1;  // the remembered location; -1 when none
  std::string savedDirectory_;
};

// Why the current directory `current` ("C:\dir") could not be changed to `path` (a name or a
// path from the root, as for DriveTable::changeDirectory): the host path tried and Windows'
// reason, or why the walk would not enter what is there.
EntryFailure describeEntryFailure(const std::string& current, std::string_view path);

// Why the walk cannot enter the directory at `host` (host form, as Windows opens it; `where`
// names it): gone, not a directory, or a link. Nothing when a directory stands there.
std::optional<EntryFailure> directoryFault(const std::wstring& host, const std::string& where);

}  // namespace vtq::win32
