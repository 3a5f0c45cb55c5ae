// Directory listings of the Win32 host: a directory is read whole once per visit, and every
// search the walk makes there is answered from that one read. Also the rule for what a reparse
// point is to the walk, and how an error met while entering a directory is taken.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace vtq::win32 {

// The "\\?\" form of the absolute path `path`: every directory is reached by its whole path in
// it, so that trees deeper than the 260 characters of a classic path are still walked.
std::wstring longForm(const std::wstring& path);

// `directory` and `name` joined by one backslash.
std::wstring joinHost(const std::wstring& directory, const std::wstring& name);

// A name Windows can hold: no separators, wildcards, stream colons or control characters.
bool isPlainName(std::string_view name);

// True when an entry with the Windows attributes `attributes` and the reparse tag `tag` (what a
// find returns in dwReserved0) is a link: a symbolic link or a junction. Every other reparse
// point (a cloud placeholder, a deduplicated file, an app execution alias) is the file or folder
// it stands for. A reparse point without a tag counts as a link, since nothing says what it is:
// Wine shows a Linux symbolic link so.
bool isLink(std::uint32_t attributes, std::uint32_t tag);

// How the walk takes the Windows error `error`, met while entering or reading a directory that
// its parent's listing showed a moment ago: gone or no longer a directory is a changed tree,
// access denied is a directory the user may not list, anything else a fault of the machine.
EntryFailureKind entryFailureKind(std::uint32_t error);

// Calls `each` with every entry of `directory` (host form) except "." and "..". Windows' error
// when the directory cannot be read, or stops being readable half-way; 0 when it was read whole.
template <typename Each>
DWORD enumerate(const std::wstring& directory, Each&& each) {
  WIN32_FIND_DATAW data;
  // The basic information leaves out the 8.3 names, and the large fetch takes many entries per
  // call into the file system.
  HANDLE search =
      FindFirstFileExW(longForm(joinHost(directory, L"*")).c_str(), FindExInfoBasic, &data,
                       FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (search == INVALID_HANDLE_VALUE) {
    return GetLastError();
  }
  DWORD error = 0;
  do {
    const wchar_t* name = data.cFileName;
    if (!(name[0] == L'.' && (name[1] == 0 || (name[1] == L'.' && name[2] == 0)))) {
      each(data);
    }
  } while (FindNextFileW(search, &data));
  if (GetLastError() != ERROR_NO_MORE_FILES) {
    error = GetLastError();
  }
  FindClose(search);
  return error;
}

// What a directory is, whatever its name and place: its volume and its file index, which stay with
// it through renames and moves.
struct DirectoryIdentity {
  DWORD volume = 0;
  std::uint64_t index = 0;
  bool operator==(const DirectoryIdentity&) const = default;
};

// The identity of the directory at `host` (host form), opened without following a link; nothing
// when it cannot be opened or is not a directory.
std::optional<DirectoryIdentity> directoryIdentity(const std::wstring& host);

// One whole read of a directory: the entries every search there chooses from, sorted as
// FindRecord::pending keeps them, with their DOS attributes. A name Windows cannot hold is left
// out (only a foreign file system holds one, and no path reaches it).
struct Listing {
  std::vector<FoundEntry> entries;
  DWORD error = 0;  // Windows' error when the directory could not be read whole; 0 when it was
};

// Reads the directory `directory` (host form) whole.
Listing readListing(const std::wstring& directory);

// Starts a search of `listing` for the entries that match the wildcard `pattern` and pass
// `mask`, in find order. True when one was found and stored in `record.entry`.
bool findInListing(const Listing& listing, std::string_view pattern, std::uint8_t mask,
                   FindRecord& record);

// The names of the directories of `listing`, sorted by byte, so that a name the walk found
// there is known to be stored exactly so without asking Windows again.
std::vector<std::string> subdirectoryNames(const Listing& listing);

}  // namespace vtq::win32
