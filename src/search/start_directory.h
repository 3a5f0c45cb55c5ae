// Opening the directories a person names: a search's start directory, typed as an absolute path
// on its drive, and the start location, which the run returns to at its end.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "query/query.h"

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

// Where one root's walks begin: its start directory, opened once and held for every spec (null
// with the failure when it could not be), as the listing shows it ("C:\\Work\\Src") and as the
// query holds it ("\\work\\src").
struct WalkStart {
  OpenedDirectory directory;
  std::string shownPath;
  std::string typedPath = "\\";
};

// A root of the query resolved before the search: where its walks begin, and, when the drive
// itself could not be opened, why (the start is then not open either).
struct ResolvedRoot {
  const SearchRoot* root = nullptr;  // the query's own
  WalkStart start;
  std::optional<EntryFailure> driveFailure;
};

// Opens the start directory of `root` once, before the person is asked to proceed, so that what
// they confirm is what is searched: "." is `current`, the directory the process stood in, held
// since the start and never found again by a path; any other is opened from the root of its
// drive by its typed names, as openStartDirectory opens it.
ResolvedRoot resolveRoot(Platform& platform, const SearchRoot& root,
                         const OpenedDirectory& current);

}  // namespace vtq
