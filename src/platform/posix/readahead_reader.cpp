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
    : patterns_(patterns), anyName_("*.*") {}

DirectoryPreparer::Result DirectoryPreparer::prepareChild(int parentFd, const char* name,
                                                          dev_t device,
                                                          const std::atomic<bool>& stop,
                                                          PreparedDirectory& prepared, int& fd) {
  int error = 0;
  fd = openDirectory(parentFd, name, error);
  if (fd < 0) {
    return isShortage(error) ? Result::kShortage : Result::kFailed;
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
    prepared.matches.resize(patterns_.size());
    // A directory that cannot be read lists as empty, as the walk's own search finds it.
    if (reader_.read(fd, false, listing_, device) && !inspectEntries(fd, device, stop, prepared)) {
      return Result::kShortage;  // stopped part way
    }
    finishPrepared(prepared);
  } catch (const std::bad_alloc&) {
    prepared = PreparedDirectory();
    return Result::kNoMemory;
  }
  return Result::kReady;
}

void DirectoryPreparer::finishPrepared(PreparedDirectory& prepared) {
  for (std::vector<FoundEntry>& found : prepared.matches) {
    sortAsPending(found);
    prepared.entries += found.size();
  }
  sortAsPending(prepared.directories);
  prepared.entries += prepared.directories.size();
  std::sort(
      prepared.children.begin(), prepared.children.end(),
      [](const ReadAheadChild& a, const ReadAheadChild& b) { return nameLess(a.name, b.name); });
}

// Does for the listing what the walk's searches would: the matches of every pattern (looked up
// once however many patterns match) and the directories. False when stopped.
bool DirectoryPreparer::inspectEntries(int fd, dev_t device, const std::atomic<bool>& stop,
                                       PreparedDirectory& prepared) {
  std::size_t sinceCheck = 0;
  for (const DirectoryListing::Item& item : listing_.items()) {
    if (++sinceCheck == kEntriesBetweenStopChecks) {
      sinceCheck = 0;
      if (stop.load(std::memory_order_relaxed)) {
        return false;
      }
    }
    if (!isHiddenName(listing_.name(item))) {
      inspectEntry(fd, device, item, prepared);
    }
  }
  return true;
}

void DirectoryPreparer::inspectEntry(int fd, dev_t device, const DirectoryListing::Item& item,
                                     PreparedDirectory& prepared) {
  const char* name = listing_.name(item);
  const std::string_view view = listing_.view(item);
  bool looked = false;
  std::optional<FoundEntry> file;
  for (std::size_t i = 0; i < patterns_.size(); ++i) {
    if (!patterns_[i].matches(view)) {
      continue;
    }
    if (!looked) {
      file = inspector_.inspect(fd, device, name, item.type, 0);
      looked = true;
    }
    if (file) {
      prepared.matches[i].push_back(*file);
    }
  }
  // Only an entry that may be a directory can be returned for kDirectory, so only those need
  // the name test of that search (which "*.*" passes anyway).
  if ((item.type != DT_DIR && item.type != DT_UNKNOWN) || !anyName_.matches(view)) {
    return;
  }
  struct stat status;
  if (std::optional<FoundEntry> directory =
          inspector_.inspect(fd, device, name, item.type, kDirectory, &status)) {
    if (directory->attribute == kDirectory) {
      prepared.children.push_back({directory->name, status.st_dev, status.st_ino});
    }
    prepared.directories.push_back(std::move(*directory));
  }
}

}  // namespace vtq
