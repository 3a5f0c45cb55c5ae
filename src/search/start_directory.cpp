#include "search/start_directory.h"

#include <utility>
#include <vector>

#include "dos/dos_path.h"
#include "dos/typed_name.h"

namespace vtq {

StartDirectory openStartDirectory(Platform& platform, const DirectoryHandle& root, char drive,
                                  std::string_view path) {
  StartDirectory start;
  start.shownPath = std::string(1, drive) + ":\\";
  start.opened.directory = root;
  for (std::string_view typed : typedPathNames(path)) {
    TypedNameChooser chooser(typed);
    for (const std::string& stored : platform.entryNames(*start.opened.directory)) {
      chooser.offer(stored);
    }
    const std::string name = chooser.found() ? chooser.best() : std::string(typed);
    OpenedDirectory next = platform.openChild(*start.opened.directory, name, LinkRule::kFollowed);
    if (!next.directory) {
      start.opened = std::move(next);
      return start;
    }
    start.opened = std::move(next);
    if (start.shownPath.back() != '\\') {
      start.shownPath += '\\';
    }
    start.shownPath += name;
  }
  return start;
}

ResolvedRoot resolveRoot(Platform& platform, const SearchRoot& root,
                         const OpenedDirectory& current) {
  ResolvedRoot resolved;
  resolved.root = &root;
  resolved.start.typedPath = root.directory;
  if (root.isCurrentDirectory) {
    // The query holds the start directory by its stored names, as the listing shows them.
    resolved.start.directory = current;
    resolved.start.shownPath = std::string(1, root.drive) + ":" + root.directory;
    return resolved;
  }
  OpenedDirectory driveRoot = platform.openDriveRoot(root.drive - 'A');
  if (!driveRoot.directory) {
    resolved.driveFailure = driveRoot.failure;
    resolved.start.directory.failure = std::move(driveRoot.failure);
    return resolved;
  }
  StartDirectory start =
      openStartDirectory(platform, driveRoot.directory, root.drive, root.directory);
  resolved.start.directory = std::move(start.opened);
  resolved.start.shownPath = std::move(start.shownPath);
  return resolved;
}

}  // namespace vtq
