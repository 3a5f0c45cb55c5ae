#include "platform/posix/platform.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "dos/ascii.h"
#include "dos/dos_path.h"
#include "dos/search_path.h"
#include "dos/typed_name.h"
#include "dos/wildcard.h"
#include "platform/host.h"
#include "platform/posix/directories.h"
#include "platform/posix/process.h"

extern char** environ;

namespace vtq {
namespace {

// Levels of a drive's current directory whose descriptors stay open below the current one, so
// that stepping back up a walk costs no lookup while a deep tree uses a bounded number.
constexpr std::size_t kOpenAncestors = 8;

// Not an errno: a directory opened again by its names that is not the one the walk left there.
constexpr int kMoved = -1;
constexpr const char* kMovedReason = "moved or replaced while it was searched";

// Specs the readers match every entry against: kMostReadAheadPatterns; with more, the matching
// would cost more than the reading ahead saves, and each walk's start would copy and compile them
// all again.

// Opens a directory that may be entered (searched), as openDirectory does (through a symbolic
// link only when `followLinks` says so: names the user typed), and fills `status` with its
// metadata (st_mode 0 when unknown).
int openDirectoryAt(int parent, const char* name, struct stat& status, bool followLinks = false) {
  status.st_mode = 0;
  int error = 0;
  const int fd = openDirectory(parent, name, error, followLinks);
  if (fd < 0) {
    errno = error;
    return -1;
  }
  if (fstat(fd, &status) != 0) {
    status.st_mode = 0;
  }
  // Search for everyone, or for the owner who we are, needs no further question; anything else
  // is asked of the host.
  const mode_t everyone = S_IXUSR | S_IXGRP | S_IXOTH;
  if ((status.st_mode & everyone) != everyone && !ownerBitsGrant(status, S_IXUSR) &&
      faccessat(parent, name, X_OK, 0) != 0) {
    close(fd);
    status.st_mode = 0;
    errno = EACCES;
    return -1;
  }
  return fd;
}

template <typename Levels>
void closeLevels(Levels& levels) {
  for (auto& level : levels) {
    if (level.fd >= 0) {
      close(level.fd);
      level.fd = -1;
    }
  }
}

// One name of a host path: a "/" or a zero byte would reach another directory.
bool isPlainName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

// Opens the subdirectory of `parent` that `name`, as the user typed it, stands for: the name as
// typed, else as upper-cased, else the best answer among the entries ignoring case (see
// typed_name.h). A name that exists but cannot be entered ends the search there. `listing()`
// gives the parent's entries (nullptr when they cannot be read); `hint` is a stored name to try
// then. Returns the descriptor and sets `stored`, or -1.
template <typename ListingSource>
int openNamed(int parent, std::string_view name, ListingSource listing, std::string_view hint,
              bool followLinks, std::string& stored, struct stat& status) {
  const std::string tried[] = {std::string(name), upperCasedAsQuery(name)};
  for (const std::string& candidate : tried) {
    const int fd = openDirectoryAt(parent, candidate.c_str(), status, followLinks);
    if (fd >= 0 || errno != ENOENT) {
      stored = candidate;
      return fd;
    }
  }
  std::string candidate;
  if (const DirectoryListing* entries = listing()) {
    TypedNameChooser chooser(name);
    for (const DirectoryListing::Item& item : entries->items()) {
      chooser.offer(entries->view(item));
    }
    candidate = chooser.best();
  } else if (!hint.empty() && equalIgnoringCase(hint, name)) {
    candidate = hint;
  }
  if (candidate.empty() || candidate == tried[0] || candidate == tried[1]) {
    errno = ENOENT;
    return -1;  // nothing else answers the name
  }
  stored = candidate;
  return openDirectoryAt(parent, candidate.c_str(), status, followLinks);
}

// True when `name` in `parent` is a symbolic link (which a typed path has just followed).
bool isLinkAt(int parent, const std::string& name) {
  struct stat own;
  return fstatat(parent, name.c_str(), &own, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(own.st_mode);
}

template <typename Levels>
std::string_view levelName(const std::string& text, const Levels& levels, std::size_t index) {
  const std::size_t start = levels[index].textStart + 1;
  const std::size_t end = index + 1 < levels.size() ? levels[index + 1].textStart : text.size();
  return std::string_view(text).substr(start, end - start);
}

// Stores the device and inode of a directory, from its metadata, in `level`.
template <typename LevelType>
void identify(const struct stat& status, LevelType& level) {
  level.identified = status.st_mode != 0;
  level.device = level.identified ? status.st_dev : 0;
  level.inode = level.identified ? status.st_ino : 0;
}

// What the host's reason for not entering a directory says of it: the tree changed under the
// walk (gone, a file or a link now, or moved), the user may not enter it, or anything else.
EntryFailureKind entryFailureKind(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
    case ESTALE:
    case kMoved:
      return EntryFailureKind::kTreeChanged;
    case EACCES:
    case EPERM:
      return EntryFailureKind::kDenied;
    default:
      return EntryFailureKind::kFault;
  }
}

template <typename LevelType>
bool isSameDirectory(const struct stat& status, const LevelType& level) {
  return !level.identified || (status.st_dev == level.device && status.st_ino == level.inode);
}

// True unless the last directory search of `parent` returned a directory `name` that is not the
// one now open with `status`.
template <typename LevelType>
bool isAsListed(const LevelType& parent, const std::string& name, const struct stat& status) {
  const auto& children = parent.children;  // sorted by name
  const auto child = std::lower_bound(
      children.begin(), children.end(), name,
      [](const auto& listed, const std::string& wanted) { return listed.name < wanted; });
  if (child == children.end() || child->name != name) {
    return true;
  }
  return child->device == status.st_dev && child->inode == status.st_ino;
}

}  // namespace

PosixPlatform::PosixPlatform() : PosixPlatform(Options{}) {}

PosixPlatform::PosixPlatform(Options options)
    : options_(std::move(options)), console_(options_.input, options_.output, options_.error) {
  const DriveRoots roots = driveRootsFromEnvironment();
  for (int drive = 0; drive < kDriveCount; ++drive) {
    drives_[drive].root = roots[drive];
    drives_[drive].path.levels.emplace_back();
    renewVisit(drives_[drive]);
  }
  locateStart(roots);
}

PosixPlatform::~PosixPlatform() {
  endReadAhead();
  for (Drive& drive : drives_) {
    closeLevels(drive.path.levels);
  }
}

void PosixPlatform::locateStart(const DriveRoots& roots) {
  const std::optional<std::string> directory = processDirectory();
  if (!directory) {
    return;
  }
  std::optional<DrivePlace> place = locateInDrives(roots, *directory);
  if (!place) {
    return;
  }
  Drive& drive = drives_[place->drive];
  if (!openByNames(drive, place->names)) {
    // Unreachable by its names (a directory on the way may not be searched): the directory
    // itself is still at hand, its levels above known by name only.
    closeLevels(drive.path.levels);
    drive.path = Path();
    drive.path.levels.emplace_back();
    for (const std::string& name : place->names) {
      Level level;
      level.textStart = drive.path.text.size();
      drive.path.text += '\\';
      drive.path.text += name;
      drive.path.levels.push_back(level);
    }
    Level& top = drive.path.levels.back();
    struct stat status;
    top.fd = openDirectoryAt(AT_FDCWD, ".", status);
    identify(status, top);
  }
  current_ = startDrive_ = place->drive;
  startNames_ = std::move(place->names);
}

// Opens the start directory name by name from the drive's root, so that every level above it
// is identified and a later ".." can tell when a directory has moved. True when the directory
// reached is the process's own.
bool PosixPlatform::openByNames(Drive& drive, const std::vector<std::string>& names) {
  struct stat status;
  Level& root = drive.path.levels.front();
  root.fd = openDirectoryAt(AT_FDCWD, drive.root.c_str(), status);
  if (root.fd < 0) {
    return false;
  }
  identify(status, root);
  for (const std::string& name : names) {
    const int fd = openDirectoryAt(drive.path.levels.back().fd, name.c_str(), status);
    if (fd < 0) {
      return false;
    }
    push(drive.path, fd, status, name);
  }
  struct stat here;
  const Level& top = drive.path.levels.back();
  return stat(".", &here) == 0 && top.identified && here.st_dev == top.device &&
         here.st_ino == top.inode;
}

PosixPlatform::Drive* PosixPlatform::current() {
  return current_ >= 0 ? &drives_[current_] : nullptr;
}

int PosixPlatform::openFromRoot(const Drive& drive, std::size_t level, struct stat& status) {
  int fd = openDirectoryAt(AT_FDCWD, drive.root.c_str(), status);
  for (std::size_t i = 1; i <= level && fd >= 0; ++i) {
    const std::string name(levelName(drive.path.text, drive.path.levels, i));
    const int next = openDirectoryAt(fd, name.c_str(), status, drive.path.levels[i].throughLink);
    close(fd);
    fd = next;
  }
  return fd;
}

int PosixPlatform::topFd(Drive& drive) {
  Level& top = drive.path.levels.back();
  if (top.fd < 0) {
    struct stat status;
    top.fd = openFromRoot(drive, drive.path.levels.size() - 1, status);
    if (top.fd >= 0 && !isSameDirectory(status, top)) {
      // Another directory now stands where this one was: nothing may be read or run there.
      close(top.fd);
      top.fd = -1;
      errno = kMoved;
      return -1;
    }
    top.readBefore = false;
    identify(status, top);
  }
  return top.fd;
}

void PosixPlatform::push(Path& path, int fd, const struct stat& status, std::string_view name) {
  Level level;
  level.fd = fd;
  level.textStart = path.text.size();
  identify(status, level);
  path.text += '\\';
  path.text += name;
  path.levels.push_back(level);
  if (path.levels.size() >= kOpenAncestors + 2) {
    Level& leaving = path.levels[path.levels.size() - 2 - kOpenAncestors];
    if (leaving.fd >= 0) {
      close(leaving.fd);
      leaving.fd = -1;
    }
  }
}

const DirectoryListing* PosixPlatform::readInto(Level& level, DirectoryListing& listing) {
  ++directoryReads_;
  const bool readable =
      reader_.read(level.fd, level.readBefore, listing, level.identified ? level.device : 0);
  level.readBefore = true;
  return readable ? &listing : nullptr;
}

const DirectoryListing* PosixPlatform::currentListing(Drive& drive) {
  if (cacheVisit_ != drive.visit) {
    if (topFd(drive) < 0) {
      return nullptr;
    }
    cacheReadable_ = readInto(drive.path.levels.back(), cache_) != nullptr;
    cacheVisit_ = drive.visit;
  }
  return cacheReadable_ ? &cache_ : nullptr;
}

bool PosixPlatform::selectDrive(int drive) {
  if (drive < 0 || drive >= kDriveCount || drives_[drive].root.empty()) {
    const char letter = static_cast<char>('A' + (drive >= 0 && drive < kDriveCount ? drive : 0));
    entryFailure_ = EntryFailure{std::string(1, letter) + ":\\",
                                 std::string("no host directory is mapped to this drive "
                                             "(VTQ_DRIVE_") +
                                     letter + ")"};
    return false;
  }
  entryFailure_.reset();
  if (drive != current_ && current_ >= 0) {
    endReadAhead();
    // A drive left behind keeps only its current directory open.
    std::vector<Level>& levels = drives_[current_].path.levels;
    for (std::size_t i = 0; i + 1 < levels.size(); ++i) {
      if (levels[i].fd >= 0) {
        close(levels[i].fd);
        levels[i].fd = -1;
      }
    }
  }
  current_ = drive;
  return true;
}

bool PosixPlatform::changeDirectory(std::string_view path) {
  entryFailure_.reset();
  Drive* drive = current();
  if (drive == nullptr || path.empty()) {
    return false;
  }
  if (path.front() == '\\') {
    endReadAhead();
    return changeToAbsolute(*drive, path);
  }
  if (path == "..") {
    return changeToParent(*drive);
  }
  if (path == ".") {
    if (inReadAhead(*drive)) {
      endReadAhead();
    }
    return topFd(*drive) >= 0 || failEntry(*drive, "", errno);
  }
  return changeToChild(*drive, path);
}

bool PosixPlatform::changeToChild(Drive& drive, std::string_view name) {
  if (!isPlainName(name)) {
    return failEntry(drive, name, EINVAL);
  }
  if (inReadAhead(drive)) {
    ReadAheadChild child;
    switch (readAhead_->enter(name, child)) {
      case ReadAhead::Entry::kEntered:
        pushReadAhead(drive.path, child);
        renewVisit(drive);
        return true;
      case ReadAhead::Entry::kFailed: {
        // The readers keep no reason; the walk stops here, so asking the host once costs little.
        const int parent = topFd(drive);
        struct stat status;
        const int fd =
            parent >= 0 ? openDirectoryAt(parent, std::string(name).c_str(), status) : -1;
        const int error = fd >= 0 ? ENOENT : errno;  // gone when the readers looked
        if (fd >= 0) {
          close(fd);
        }
        return failEntry(drive, name, error);
      }
      case ReadAhead::Entry::kNotAhead:
        // Short of descriptors or memory, or a directory the readers did not expect: the rest
        // of the run goes the plain way.
        endReadAhead();
        readAheadUsable_ = false;
        break;
    }
  }
  const int parent = topFd(drive);
  if (parent < 0) {
    return failEntry(drive, "", errno, errno == kMoved ? kMovedReason : nullptr);
  }
  // Exactly the name the search returned: a directory gone since must never be stood in for by
  // another one whose name differs only in case.
  const std::string stored(name);
  struct stat status;
  const int fd = openDirectoryAt(parent, stored.c_str(), status);
  if (fd < 0) {
    return failEntry(drive, stored, errno);
  }
  if (!isAsListed(drive.path.levels.back(), stored, status)) {
    close(fd);  // another directory took its name since the search: it is not the one listed
    return failEntry(drive, stored, kMoved, kMovedReason);
  }
  push(drive.path, fd, status, stored);
  renewVisit(drive);
  return true;
}

bool PosixPlatform::changeToParent(Drive& drive) {
  std::vector<Level>& levels = drive.path.levels;
  if (inReadAhead(drive)) {
    if (levels.size() == readAheadBase_) {
      endReadAhead();  // the walk leaves the directory the readers started in (or tries to)
    } else {
      readAhead_->leave();
    }
  }
  if (levels.size() < 2) {
    return false;  // nothing reaches above a drive's root
  }
  if (levels.back().readAhead) {
    // Its parent was listed a moment ago, so the step back needs no lookup; the parent is
    // opened again only if something needs it.
    if (levels.back().fd >= 0) {
      close(levels.back().fd);
    }
    drive.path.text.resize(levels.back().textStart);
    levels.pop_back();
    renewVisit(drive);
    return true;
  }
  Level& parent = levels[levels.size() - 2];
  if (parent.fd < 0) {
    // The parent of a link's target is not the parent it was entered from.
    const int child = levels.back().throughLink ? -1 : topFd(drive);
    struct stat status;
    int fd = child >= 0 ? openDirectoryAt(child, "..", status) : -1;
    if (fd >= 0 && parent.identified &&
        (status.st_dev != parent.device || status.st_ino != parent.inode)) {
      close(fd);  // the directory has moved: go by the names from the root instead
      fd = -1;
    }
    if (fd < 0) {
      fd = openFromRoot(drive, levels.size() - 2, status);
      if (fd >= 0 && !isSameDirectory(status, parent)) {
        close(fd);  // another directory stands where the parent was
        fd = -1;
        errno = kMoved;
      }
    }
    if (fd < 0) {
      // The way back is lost: the walk must not take this directory, or any other, for it.
      const int error = errno;
      const std::string parentPath = drive.path.text.substr(0, levels.back().textStart);
      return failEntry(drive, parentPath.empty() ? "\\" : parentPath, error,
                       error == kMoved ? kMovedReason : nullptr);
    }
    parent.fd = fd;
    parent.readBefore = false;
    identify(status, parent);
  }
  Level& child = levels.back();
  if (child.fd >= 0) {
    close(child.fd);
  }
  drive.path.text.resize(child.textStart);
  levels.pop_back();
  renewVisit(drive);
  return true;
}

bool PosixPlatform::changeToAbsolute(Drive& drive, std::string_view path) {
  const std::vector<std::string_view> names = typedPathNames(path);
  Path fresh;
  fresh.levels.emplace_back();
  Level& root = fresh.levels.back();
  struct stat status;
  root.fd = openDirectoryAt(AT_FDCWD, drive.root.c_str(), status);
  if (root.fd < 0) {
    return failEntry(drive, "\\", errno);
  }
  identify(status, root);
  // While the path follows the start directory, its stored names pass directories that cannot
  // be listed, so the start location can always be restored.
  bool onStartPath = startDrive_ >= 0 && &drive == &drives_[startDrive_];
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string_view hint =
        onStartPath && i < startNames_.size() ? std::string_view(startNames_[i]) : "";
    Level& parent = fresh.levels.back();
    std::string stored;
    const int fd = isPlainName(names[i])
                       ? openNamed(
                             parent.fd, names[i], [&] { return readInto(parent, scratch_); }, hint,
                             true, stored, status)
                       : -1;
    if (fd < 0) {
      const int error = isPlainName(names[i]) ? errno : EINVAL;
      closeLevels(fresh.levels);
      return failEntry(drive, fresh.text + "\\" + (stored.empty() ? std::string(names[i]) : stored),
                       error);
    }
    onStartPath = onStartPath && stored == hint;
    const bool throughLink = isLinkAt(parent.fd, stored);
    push(fresh, fd, status, stored);
    fresh.levels.back().throughLink = throughLink;
  }
  closeLevels(drive.path.levels);
  drive.path = std::move(fresh);
  renewVisit(drive);
  return true;
}

// Records why entering `path` failed (a subdirectory name of the drive's current directory, or a
// path from its root when it begins with "\"), with the host path it stands for. Returns false.
bool PosixPlatform::failEntry(const Drive& drive, std::string_view path, int error,
                              const char* reason) {
  std::string dos = !path.empty() && path.front() == '\\' ? std::string(path)
                    : path.empty()                        ? drive.path.text
                                   : drive.path.text + "\\" + std::string(path);
  if (dos == "\\") {
    dos.clear();  // the root itself
  }
  std::string host = drive.root == "/" ? std::string() : drive.root;
  for (char c : dos) {
    host.push_back(c == '\\' ? '/' : c);
  }
  entryFailure_ =
      EntryFailure{host.empty() ? std::string("/") : host,
                   reason != nullptr ? reason : std::strerror(error), entryFailureKind(error)};
  return false;
}

void PosixPlatform::saveLocation() {
  savedDrive_ = current_;
  savedLevels_.clear();
  if (const Drive* drive = current()) {
    for (std::size_t i = 1; i < drive->path.levels.size(); ++i) {
      savedLevels_.push_back({std::string(levelName(drive->path.text, drive->path.levels, i)),
                              drive->path.levels[i].throughLink});
    }
  }
}

// Each remembered name is opened exactly as stored: a name holding "\" stays one name, and no
// other case or lookalike can stand in for it.
bool PosixPlatform::restoreLocation() {
  if (savedDrive_ < 0 || drives_[savedDrive_].root.empty()) {
    return false;
  }
  Drive& drive = drives_[savedDrive_];
  Path fresh;
  fresh.levels.emplace_back();
  struct stat status;
  fresh.levels.back().fd = openDirectoryAt(AT_FDCWD, drive.root.c_str(), status);
  std::string host = drive.root;  // what is said when a level cannot be opened again
  if (fresh.levels.back().fd < 0) {
    entryFailure_ = EntryFailure{host, std::strerror(errno)};
    return false;
  }
  identify(status, fresh.levels.back());
  for (const SavedLevel& saved : savedLevels_) {
    const int fd =
        openDirectoryAt(fresh.levels.back().fd, saved.name.c_str(), status, saved.throughLink);
    host += (host.back() == '/' ? "" : "/") + saved.name;
    if (fd < 0) {
      entryFailure_ = EntryFailure{host, std::strerror(errno)};
      closeLevels(fresh.levels);
      return false;
    }
    push(fresh, fd, status, saved.name);
    fresh.levels.back().throughLink = saved.throughLink;
  }
  selectDrive(savedDrive_);
  endReadAhead();
  closeLevels(drive.path.levels);
  drive.path = std::move(fresh);
  renewVisit(drive);
  return true;
}

std::optional<std::string> PosixPlatform::currentDirectory() {
  const Drive* drive = current();
  if (drive == nullptr) {
    return std::nullopt;
  }
  std::string text(1, static_cast<char>('A' + current_));
  text += ':';
  text += drive->path.text.empty() ? std::string("\\") : drive->path.text;
  return text;
}

bool PosixPlatform::findFirst(std::string_view pattern, std::uint8_t mask, FindRecord& record) {
  Drive* drive = current();
  if (readAheadPlanned_ && drive != nullptr) {
    readAheadPlanned_ = false;
    startReadAhead(*drive);  // the walk has entered its start directory
  }
  if (drive != nullptr && inReadAhead(*drive)) {
    if (const std::optional<bool> found = readAhead_->find(pattern, mask, record)) {
      return *found;
    }
    endReadAhead();  // a search the readers did not prepare: read this directory directly
  }
  std::vector<FoundEntry> found;
  const DirectoryListing* listing = drive != nullptr ? currentListing(*drive) : nullptr;
  if (listing != nullptr) {
    Level& here = drive->path.levels.back();
    const bool directories = (mask & kDirectory) != 0;
    if (directories) {
      here.children.clear();
    }
    const WildcardPattern wildcard(pattern);
    for (const DirectoryListing::Item& item : listing->items()) {
      const char* name = listing->name(item);
      if (isHiddenName(name) || !wildcard.matches(listing->view(item))) {
        continue;  // hidden entries are never returned; names are matched before any lookup
      }
      struct stat looked;
      looked.st_mode = 0;
      if (std::optional<FoundEntry> entry =
              inspector_.inspect(here.fd, here.device, name, item.type, mask, &looked)) {
        if (directories && looked.st_mode != 0) {
          here.children.push_back({entry->name, looked.st_dev, looked.st_ino});
        }
        found.push_back(std::move(*entry));
      }
    }
    if (directories) {
      std::sort(here.children.begin(), here.children.end(),
                [](const auto& a, const auto& b) { return a.name < b.name; });
    }
  }
  return startFind(std::move(found), record);
}

bool PosixPlatform::findNext(FindRecord& record) {
  if (takeNextEntry(record)) {
    return true;
  }
  // A search ends in the directory it was made in; the storage a reader filled for it is freed
  // with that directory, on a reader's thread, rather than on the walk's against that reader.
  const Drive* drive = current();
  if (drive != nullptr && inReadAhead(*drive)) {
    readAhead_->giveBack(record.pending);
  }
  return false;
}

// Readers for the tree at the current directory, the start of the walk just begun.
void PosixPlatform::startReadAhead(Drive& drive) {
  if (topFd(drive) < 0) {
    return;
  }
  const Level& here = drive.path.levels.back();
  const int fd = fcntl(here.fd, F_DUPFD_CLOEXEC, 0);  // the readers' own, whatever the walk closes
  if (fd < 0) {
    return;
  }
  try {
    readAhead_ = std::make_unique<ReadAhead>(fd, here.device, plannedSpecs_, *readAheadLimits_);
  } catch (const std::bad_alloc&) {
    return;  // the walk goes on by itself
  }
  readAheadDrive_ = current_;
  readAheadBase_ = drive.path.levels.size();
}

void PosixPlatform::endReadAhead() {
  if (readAhead_ == nullptr) {
    return;
  }
  const ReadAhead::Counters ended = readAhead_->counters();
  readAheadCounters_.readerReads += ended.readerReads;
  readAheadCounters_.walkReads += ended.walkReads;
  readAheadCounters_.entryLookups += ended.entryLookups;
  readAhead_.reset();  // stops and joins every reader
  readAheadDrive_ = -1;
}

bool PosixPlatform::inReadAhead(const Drive& drive) const {
  return readAhead_ != nullptr && &drive == &drives_[readAheadDrive_] &&
         drive.path.levels.size() >= readAheadBase_;
}

void PosixPlatform::pushReadAhead(Path& path, const ReadAheadChild& child) {
  Level level;
  level.textStart = path.text.size();
  level.device = child.device;
  level.inode = child.inode;
  level.identified = true;
  level.readAhead = true;
  path.text += '\\';
  path.text += child.name;
  path.levels.push_back(level);
}

void PosixPlatform::beginWalk(const WalkPlan& plan) {
  endWalk();
  walkBegun_ = true;
  countersAtBegin_ = counters();
  if (plan.runsCommands || !readAheadUsable_ || plan.specs->size() > kMostReadAheadPatterns) {
    return;  // a command may change the tree under the readers
  }
  if (!readAheadLimits_) {
    // Measured once, not at every walk; with no readers to be had the walk stays plain.
    readAheadLimits_ = readAheadLimitsForProcess(options_.readAheadReaders);
  }
  if (readAheadLimits_->readers == 0) {
    return;
  }
  if (plannedSpecs_ != *plan.specs) {
    plannedSpecs_ = *plan.specs;  // the same for every root of a search, as a rule
  }
  readAheadPlanned_ = true;
}

void PosixPlatform::endWalk() {
  readAheadPlanned_ = false;
  endReadAhead();
  if (!walkBegun_) {
    return;
  }
  walkBegun_ = false;
  if (options_.reportReadAhead) {
    const Counters now = counters();
    const std::string line =
        "vtq: read-ahead: " + std::to_string(now.preparedAhead - countersAtBegin_.preparedAhead) +
        " directories prepared by readers, " +
        std::to_string(now.readByWalk - countersAtBegin_.readByWalk) + " read by the walk\n";
    console_.flush();
    const ssize_t written = ::write(options_.error, line.data(), line.size());
    (void)written;  // a line for tests only: nothing to do when it cannot be written
  }
}

bool PosixPlatform::runCommand(const std::string& line) {
  commandFailure_.reset();
  readAheadPlanned_ = false;
  endReadAhead();  // the command may change the tree
  console_.flush();
  if (console_.writeFailure()) {
    return false;  // the run's output is lost: it ends without running anything more
  }
  cacheVisit_ = 0;  // the command may change any directory
  Drive* drive = current();
  const int directory = drive != nullptr ? topFd(*drive) : -1;
  if (directory < 0) {
    commandFailure_ = errno == kMoved ? kMovedReason : std::strerror(errno);
    return false;
  }
  const CommandStart start = runCommandLine(options_.shell, line, directory);
  if (!start.started()) {
    commandFailure_ = std::strerror(start.error);
  }
  return start.started();
}

std::optional<std::string> PosixPlatform::unsafeSearchPathEntry() const {
  const char* path = std::getenv("PATH");
  if (path == nullptr) {
    return std::nullopt;  // the shell's own default, absolute directories
  }
  return firstRelativeSearchPathEntry(path, {':', true, isAbsolutePosixPath});
}

std::size_t PosixPlatform::commandLineLimit() const {
  // As xargs reckons the room: the kernel's argument space less the environment (its strings
  // and their pointers) and a margin for the program's own arguments.
  constexpr std::size_t kMargin = 2048;
  const long argMax = sysconf(_SC_ARG_MAX);
  std::size_t room = argMax > 0 ? static_cast<std::size_t>(argMax) : _POSIX_ARG_MAX;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::size_t size = std::strlen(*entry) + 1 + sizeof(char*);
    room = room > size ? room - size : 0;
  }
  room = room > kMargin ? room - kMargin : 0;
  // The shell gets the line as one argument, and the kernel takes none longer than
  // MAX_ARG_STRLEN (32 pages, 131072 bytes) with its terminating NUL.
  constexpr std::size_t kLongestArgument = 131072 - 1;
  return std::min(room, kLongestArgument);
}

double PosixPlatform::secondsNow() {
  using Seconds = std::chrono::duration<double>;
  return std::chrono::duration_cast<Seconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

PosixPlatform::Counters PosixPlatform::counters() const {
  ReadAhead::Counters ahead = readAheadCounters_;
  if (readAhead_ != nullptr) {
    const ReadAhead::Counters live = readAhead_->counters();
    ahead.readerReads += live.readerReads;
    ahead.walkReads += live.walkReads;
    ahead.entryLookups += live.entryLookups;
  }
  Counters total;
  total.preparedAhead = ahead.readerReads;
  total.readByWalk = directoryReads_ + ahead.walkReads;
  total.directoryReads = total.preparedAhead + total.readByWalk;
  total.entryLookups = inspector_.counters().lookups + ahead.entryLookups;
  return total;
}

namespace {

// Testing and measuring settings. VTQ_READ_AHEAD=N sets the number of reader threads (0: none,
// the plain sequential walk); unset or not a number: as readAheadLimitsForProcess chooses.
// VTQ_READ_AHEAD_STATS=1 writes, at the end of each walk, who read its directories to standard
// error.
int readAheadReadersFromEnvironment() {
  const char* setting = std::getenv("VTQ_READ_AHEAD");
  if (setting == nullptr || *setting < '0' || *setting > '9') {
    return -1;
  }
  char* end = nullptr;
  const long readers = std::strtol(setting, &end, 10);
  return *end == '\0' && readers <= 64 ? static_cast<int>(readers) : -1;
}

}  // namespace

std::unique_ptr<Platform> makeHostPlatform() {
  PosixPlatform::Options options;
  options.readAheadReaders = readAheadReadersFromEnvironment();
  const char* stats = std::getenv("VTQ_READ_AHEAD_STATS");
  options.reportReadAhead = stats != nullptr && std::string_view(stats) == "1";
  return std::make_unique<PosixPlatform>(std::move(options));
}

}  // namespace vtq
