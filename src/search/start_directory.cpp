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

std::optional<EntryFailure> reopenLocation(Platform& platform, const HostLocation& location) {
  OpenedDirectory at = platform.openDriveRoot(location.drive);
  for (std::size_t i = 0; at.directory && i < location.names.size(); ++i) {
    const bool link = i < location.throughLink.size() && location.throughLink[i];
    at = platform.openChild(*at.directory, location.names[i],
                            link ? LinkRule::kFollowed : LinkRule::kNotFollowed);
  }
  return at.failure;
}

}  // namespace vtq
