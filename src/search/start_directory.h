// Opening the directories a person names: a search's start directory, typed as an absolute path
// on its drive, and the start location, which the run returns to at its end.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace vtq {

// A start directory opened for a walk, and the text the listing shows for it.
struct StartDirectory {
  OpenedDirectory opened;
  std::string shownPath;  // "C:\" or "C:\Work\Src": the drive and each name as stored
};

// Opens the absolute path `path` ("\work\..\src") of the drive whose root `root` is open and
// whose letter is `drive`. Each typed name stands for the stored name typed_name.h chooses among
// the directory's names; empty names and "." count for nothing and ".." drops the name before it
// (never above the root). Symbolic links are followed, as cd follows them, and named as the links.
// A name that answers none is opened as typed, so that the host says why it is not there.
StartDirectory openStartDirectory(Platform& platform, const DirectoryHandle& root, char drive,
                                  std::string_view path);

// Opens the remembered location `location` again by its names (links followed where they were).
// The failure, with the host's path and reason, when it cannot be reached; nothing when it was.
std::optional<EntryFailure> reopenLocation(Platform& platform, const HostLocation& location);

}  // namespace vtq
