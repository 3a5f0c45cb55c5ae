#include "platform/posix/readahead_reader.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <optional>

#include "platform/posix/directories.h"

namespace vtq {
namespace {

// Entries inspected between two looks at whether the read-ahead must stop.
constexpr std::size_t kEntriesBetweenStopChecks = 256;

// A failure that tells nothing about the directory, only about this moment; the walk's own
// attempt may still succeed, so the directory is left to it.
bool isShortage(int error) {
  return error == EMFILE || error == ENFILE || error == ENOMEM || error == EINTR || error == EAGAIN;
}

}  // namespace

DirectoryPreparer::DirectoryPreparer(const std::vector<WildcardPattern>& patterns)
    : patterns_(patterns) {}

DirectoryPreparer::Result DirectoryPreparer::prepareChild(int parentFd, const char* name,
                                                          dev_t device, ino_t inode,
                                                          const std::atomic<bool>& stop,
                                                          PreparedDirectory& prepared, int& fd) {
  int error = 0;
  fd = openDirectory(parentFd, name, error);
  if (fd < 0) {
    return isShortage(error) ? Result::kShortage : Result::kFailed;
  }
  struct stat status;
  if (fstat(fd, &status) != 0 || !isListedDirectory(fd, status, device, inode)) {
    close(fd);  // replaced since its parent was listed
    fd = -1;
    return Result::kFailed;
  }
  const Result result = prepare(fd, device, stop, prepared);  // never throws
  if (result != Result::kReady || prepared.children.empty()) {
    close(fd);  // nothing below it needs the descriptor
    fd = -1;
  }
  return result;
}

DirectoryPreparer::Result DirectoryPreparer::prepare(int fd, dev_t device,
                                                     const std::atomic<bool>& stop,
                                                     PreparedDirectory& prepared) {
  ++directoryReads_;
  try {
    prepared = PreparedDirectory();
    // A directory that cannot be read lists as empty, as the walk's own listing finds it.
    if (reader_.read(fd, false, listing_, device) && !inspectEntries(fd, device, stop, prepared)) {
      return Result::kShortage;  // stopped part way
    }
    // The walk's own rule picks the subdirectories it enters, in its order.
    for (std::uint32_t i : searchListing(prepared.entries, nullptr, kDirectory)) {
      const EntryView entry = prepared.entries[i];
      if (isEnteredByWalk(entry.name, entry.attribute)) {
        prepared.children.push_back({std::string(entry.name),
                                     static_cast<dev_t>(entry.identity.volume),
                                     static_cast<ino_t>(entry.identity.file)});
      }
    }
    prepared.size = prepared.entries.size() + prepared.children.size();
  } catch (const std::bad_alloc&) {
    prepared = PreparedDirectory();
    return Result::kNoMemory;
  }
  return Result::kReady;
}

// Does for the listing what the walk's own listing would. False when stopped.
bool DirectoryPreparer::inspectEntries(int fd, dev_t device, const std::atomic<bool>& stop,
                                       PreparedDirectory& prepared) {
  std::size_t sinceCheck = 0;
  // Sorted first and inspected in place: the listing's names stay where the read put them, and
  // what the inspection keeps stays in find order.
  FoundEntries& entries = listing_.entries();
  entries.sortNamesInFindOrder();
  std::size_t kept = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (++sinceCheck == kEntriesBetweenStopChecks) {
      sinceCheck = 0;
      if (stop.load(std::memory_order_relaxed)) {
        listing_.clear();
        return false;
      }
    }
    const std::string_view name = entries[i].name;
    if (std::optional<EntryFacts> facts = inspector_.inspect(
            fd, device, name.data(), listing_.type(i), matchesAny(patterns_, name))) {
      entries.replace(kept++, i, facts->attribute, facts->size, facts->identity);
    }
  }
  entries.truncate(kept);
  entries.compact();  // what waits for the walk holds only what it returns
  prepared.entries = std::move(entries);
  listing_.clear();
  return true;
}

}  // namespace vtq
