// The Win32 host's rules for paths and names, for what a reparse point is to the walk, for how an
// error met while entering a directory is taken, and for what a listing returns.
#pragma once

#include <windows.h>

#include <cstdint>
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

// The entries of `entries` a walk for `patterns` is given: every directory, and every other
// entry whose name matches one of `patterns`.
FoundEntries entriesForWalk(const std::vector<FoundEntry>& entries,
                            const std::vector<WildcardPattern>& patterns);

}  // namespace vtq::win32
