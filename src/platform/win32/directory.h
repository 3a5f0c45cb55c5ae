// Open directories of the Win32 host: a directory HANDLE, what it is (its identity) and where it
// was opened (its host path), read whole through the handle itself.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace vtq::win32 {

// One whole read of a directory: every entry but "." and "..", with its DOS attributes, its size
// (files) and its identity (directories), and the identity of the directory itself. A name
// Windows cannot hold is left out (only a foreign file system holds one, and no path reaches
// it).
struct DirectoryRead {
  std::vector<FoundEntry> entries;  // in the file system's order
  DirectoryIdentity self;           // from its "." entry; unknown when it shows none
  DWORD error = 0;  // Windows' error when the directory could not be read whole; 0 when it was
};

// Opens the directory at `path` (host form) for reading, with CreateFileW's `flags` besides
// FILE_FLAG_BACKUP_SEMANTICS, shared for every access.
HANDLE openDirectoryHandle(const std::wstring& path, DWORD flags);

// Reads the open directory `handle` whole from its first entry, however often it was read
// before. `volume` is the volume serial number the identities are given; a directory the user
// may not read is read as an empty one.
DirectoryRead readDirectory(HANDLE handle, std::uint64_t volume);

// A directory the host opened. Only the thread that opened it, or the walk it was handed to,
// uses it.
class Win32Directory : public HostDirectory, public std::enable_shared_from_this<Win32Directory> {
 public:
  // Takes over `handle`; `read` is a read of it made at its opening, kept for the first listing.
  Win32Directory(HANDLE handle, std::wstring path, DirectoryIdentity identity,
                 std::optional<DirectoryRead> read);
  ~Win32Directory() override;

  Win32Directory(const Win32Directory&) = delete;
  Win32Directory& operator=(const Win32Directory&) = delete;

  HANDLE handle() const { return handle_; }

  // Where it was opened, in host form ("C:\" at a root, "C:\dir\sub" below it): no longer where
  // it is when another process has moved it since.
  const std::wstring& path() const { return path_; }

  const DirectoryIdentity& identity() const { return identity_; }

  // Its entries: the read made at its opening the first time (which it then lets go of, as a
  // directory is listed once), a read made now after that.
  DirectoryRead takeRead() const;

  // The entries of the read made at its opening, while it holds it; none after takeRead.
  const std::vector<FoundEntry>& heldEntries() const;

  // True when its first read was made by a reader ahead of the walk, which went on with its
  // subdirectories itself.
  bool readAhead() const { return readAhead_; }
  void markReadAhead() { readAhead_ = true; }

 private:
  HANDLE handle_;
  std::wstring path_;
  DirectoryIdentity identity_;
  mutable std::optional<DirectoryRead> read_;
  bool readAhead_ = false;
};

// Opens the directory `name` of the open directory `parent` itself, wherever that has moved, with
// links followed or not, and reads it whole to learn its identity. Fails as kTreeChanged when
// nothing is there any more, a file is, or (with kNotFollowed) a link is; as kDenied when the
// user may not open it; as kFault otherwise, or when it cannot be read whole. Another reparse
// point is opened as the folder it stands for. Its path is its parent's joined with `name`.
OpenedDirectory openDirectory(const Win32Directory& parent, std::string_view name, LinkRule links);

// `opened` unless it is not the directory of identity `expected` (when known): then it is let go
// and the failure says a link or another directory took the place of the one expected.
OpenedDirectory expectIdentity(OpenedDirectory opened, const DirectoryIdentity& expected,
                               const std::wstring& path);

// True when `found` is the directory of identity `expected`. Only the file index counts: a
// listing tells it for each subdirectory, but not the volume that a mounted one is on.
bool sameDirectory(const DirectoryIdentity& found, const DirectoryIdentity& expected);

// True when the process's current directory is `directory` itself (same volume and file index),
// as a handle opened on "." tells it: a command that inherits the current directory then runs in
// it. Asked after the process moved there, so that no path is resolved again before the command
// starts; on Windows a directory that is some process's current one cannot be renamed.
bool isCurrentDirectory(const Win32Directory& directory);

// True when the entry at `path` (host form) is a link (isLink), as its path shows it: Wine opens
// a handle on a Linux symbolic link as its target, with or without FILE_FLAG_OPEN_REPARSE_POINT.
bool isLinkAt(const std::wstring& path);

// The reasons a directory fails that is not the one the walk expects there.
inline constexpr std::string_view kReplacedReason =
    "another directory took its place since the walk entered it";
inline constexpr std::string_view kLinkReason = "a link, which the walk does not follow";

}  // namespace vtq::win32
