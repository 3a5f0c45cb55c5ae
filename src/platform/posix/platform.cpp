#include "platform/posix/platform.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dos/search_path.h"
#include "platform/host.h"
#include "platform/posix/directories.h"
#include "platform/posix/process.h"

extern char** environ;

namespace vtq {
namespace {

constexpr const char* kMovedReason = "moved or replaced while it was searched";

// Descriptors never taken by directories: the console's, a command's start, the sanitizers'
// pipes and whatever a library opens for a moment.
constexpr std::size_t kReservedDescriptors = 3;

// Directory descriptors the walk's handles hold now, and how many they may: the limit of open
// files less what the process held when the host began and the reserve. A directory opened past
// it fails as "Too many open files" before the host is asked, so that the walk lets go of some
// and goes on, and the process never runs out where it cannot.
std::atomic<std::size_t> gDirectoryDescriptors{0};
std::atomic<std::size_t> gDirectoryDescriptorBudget{SIZE_MAX};

std::size_t directoryDescriptorBudget() {
  struct rlimit files;
  if (getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur == RLIM_INFINITY) {
    return SIZE_MAX;
  }
  const std::size_t limit = static_cast<std::size_t>(files.rlim_cur);
  const std::size_t held = openDescriptorCount() + kReservedDescriptors;
  return limit > held ? limit - held : 0;
}

// True when one more directory descriptor fits the budget; sets errno to EMFILE when not.
bool roomForDirectoryDescriptor() {
  if (gDirectoryDescriptors.load(std::memory_order_relaxed) <
      gDirectoryDescriptorBudget.load(std::memory_order_relaxed)) {
    return true;
  }
  errno = EMFILE;
  return false;
}

// Opens a directory that may be entered (searched), as openDirectory does (through a symbolic
// link only when `followLinks` says so: names the user typed), and fills `status` with its
// metadata (st_mode 0 when unknown).
int openDirectoryAt(int parent, const char* name, struct stat& status, bool followLinks = false) {
  status.st_mode = 0;
  if (!roomForDirectoryDescriptor()) {
    return -1;
  }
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

// One name of a host path: a "/" or a zero byte would reach another directory.
bool isPlainName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

// What the host's reason for not entering a directory says of it: the tree changed under the
// walk (gone, a file or a link now, or moved), the user may not enter it, or anything else.
EntryFailureKind entryFailureKind(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
    case ESTALE:
    case PosixDirectory::kMovedError:
      return EntryFailureKind::kTreeChanged;
    case EACCES:
    case EPERM:
      return EntryFailureKind::kDenied;
    case EMFILE:
    case ENFILE:
      return EntryFailureKind::kNoHandles;
    default:
      return EntryFailureKind::kFault;
  }
}

EntryFailure failureAt(std::string hostPath, int error) {
  return EntryFailure{std::move(hostPath),
                      error == PosixDirectory::kMovedError ? kMovedReason : std::strerror(error),
                      entryFailureKind(error)};
}

std::string childPath(const HostPlace& parent, std::string_view name) {
  std::string path = parent.path();
  if (path.empty() || path.back() != '/') {
    path += '/';
  }
  path += name;
  return path;
}

bool isIdentity(const struct stat& status, DirectoryIdentity expected) {
  return !expected.known() || (static_cast<std::uint64_t>(status.st_dev) == expected.volume &&
                               static_cast<std::uint64_t>(status.st_ino) == expected.file);
}

OpenedDirectory failedOpen(EntryFailure failure) {
  OpenedDirectory opened;
  opened.failure = std::move(failure);
  return opened;
}

OpenedDirectory opened(std::shared_ptr<PosixDirectory> directory) {
  OpenedDirectory result;
  result.identity = {static_cast<std::uint64_t>(directory->device()),
                     static_cast<std::uint64_t>(directory->inode())};
  result.directory = std::move(directory);
  return result;
}

}  // namespace

namespace {

// Lets go of `link`, and of the chain above it that no one else holds, one link at a time.
template <typename T>
void unchain(std::shared_ptr<const T>& link, std::shared_ptr<const T> T::*up) {
  while (link != nullptr && link.use_count() == 1) {
    std::shared_ptr<const T> next = std::move((*link).*up);
    link = std::move(next);  // frees the last holder's object, now without a parent
  }
  link.reset();
}

}  // namespace

HostPlace::HostPlace(std::string name, std::shared_ptr<const HostPlace> parent)
    : name(std::move(name)), parent(std::move(parent)) {}

HostPlace::~HostPlace() {
  unchain(parent, &HostPlace::parent);
}

std::string HostPlace::path() const {
  std::vector<const HostPlace*> places;
  for (const HostPlace* at = this; at != nullptr; at = at->parent.get()) {
    places.push_back(at);
  }
  std::string path = places.back()->name;  // the drive's root
  for (auto at = places.rbegin() + 1; at != places.rend(); ++at) {
    if (path.empty() || path.back() != '/') {
      path += '/';
    }
    path += (*at)->name;
  }
  return path;
}

PosixDirectory::PosixDirectory(int fd, const struct stat& status,
                               std::shared_ptr<const HostPlace> place)
    : fd_(fd),
      device_(status.st_mode != 0 ? status.st_dev : 0),
      inode_(status.st_mode != 0 ? status.st_ino : 0),
      place_(std::move(place)) {
  if (fd_ >= 0) {
    gDirectoryDescriptors.fetch_add(1, std::memory_order_relaxed);
  }
}

PosixDirectory::PosixDirectory(std::shared_ptr<const PosixDirectory> parent, std::string name,
                               dev_t device, ino_t inode)
    : device_(device),
      inode_(inode),
      place_(std::make_shared<const HostPlace>(std::move(name), parent->place())),
      parent_(std::move(parent)) {}

// The sanitizer's check of the base's destructor call reads the vtable through a pipe of its
// own: after a walk that ran out of descriptors it would fail and report the call.
#if defined(__GNUC__)
__attribute__((no_sanitize("vptr")))
#endif
PosixDirectory::~PosixDirectory() {
  if (fd_ >= 0) {
    close(fd_);
    gDirectoryDescriptors.fetch_sub(1, std::memory_order_relaxed);
  }
  unchain(parent_, &PosixDirectory::parent_);
}

// Opened from the nearest ancestor that is open, level by level, each checked to be the
// directory that was listed there; only this one keeps its descriptor.
int PosixDirectory::descriptor(int& error) const {
  if (fd_ >= 0) {
    return fd_;
  }
  std::vector<const PosixDirectory*> way;
  const PosixDirectory* open = this;
  for (; open->fd_ < 0; open = open->parent_.get()) {
    if (open->parent_ == nullptr) {
      error = EBADF;
      return -1;
    }
    way.push_back(open);
  }
  int parentFd = open->fd_;
  int own = -1;
  for (auto level = way.rbegin(); level != way.rend(); ++level) {
    struct stat status;
    const int fd = openDirectoryAt(parentFd, (*level)->place_->name.c_str(), status);
    error = errno;
    if (own >= 0) {
      close(own);
    }
    own = fd;
    if (fd < 0) {
      return -1;
    }
    if (!isListedDirectory(fd, status, (*level)->device_, (*level)->inode_)) {
      close(fd);
      error = kMovedError;
      return -1;
    }
    parentFd = fd;
  }
  fd_ = own;
  gDirectoryDescriptors.fetch_add(1, std::memory_order_relaxed);
  return fd_;
}

bool PosixDirectory::takeRewind() const {
  const bool rewind = readBefore_;
  readBefore_ = true;
  return rewind;
}

PosixPlatform::PosixPlatform() : PosixPlatform(Options{}) {}

PosixPlatform::PosixPlatform(Options options)
    : options_(std::move(options)),
      console_(options_.input, options_.output, options_.error),
      roots_(driveRootsFromEnvironment()) {
  gDirectoryDescriptorBudget.store(directoryDescriptorBudget(), std::memory_order_relaxed);
}

PosixPlatform::~PosixPlatform() {
  endReadAhead();
}

OpenedDirectory PosixPlatform::openDriveRoot(int drive) {
  if (drive < 0 || drive >= kDriveCount || roots_[drive].empty()) {
    const char letter = static_cast<char>('A' + (drive >= 0 && drive < kDriveCount ? drive : 0));
    return failedOpen(EntryFailure{std::string(1, letter) + ":\\",
                                   std::string("no host directory is mapped to this drive "
                                               "(VTQ_DRIVE_") +
                                       letter + ")",
                                   EntryFailureKind::kNoDrive});
  }
  struct stat status;
  const int fd = openDirectoryAt(AT_FDCWD, roots_[drive].c_str(), status);
  if (fd < 0) {
    EntryFailure failure = failureAt(roots_[drive], errno);
    failure.kind = EntryFailureKind::kFault;  // the drive itself, not a change of the tree
    return failedOpen(std::move(failure));
  }
  return opened(std::make_shared<PosixDirectory>(
      fd, status, std::make_shared<const HostPlace>(roots_[drive], nullptr)));
}

OpenedDirectory PosixPlatform::openChild(const HostDirectory& parent, std::string_view name,
                                         LinkRule links, DirectoryIdentity expected) {
  const PosixDirectory& directory = static_cast<const PosixDirectory&>(parent);
  if (readAhead_ != nullptr) {
    AheadNode* node = links == LinkRule::kNotFollowed ? preparedNode(directory) : nullptr;
    bool answered = false;
    if (node != nullptr) {
      OpenedDirectory result = openChildAhead(directory, *node, name, expected, answered);
      if (answered && !(isOutOfHandles(result.failure) && giveBackReadAhead())) {
        return result;
      }
    } else {
      endReadAhead();  // the walk goes where the readers are not
    }
  }
  OpenedDirectory result = openChildDirectly(directory, name, links, expected);
  if (isOutOfHandles(result.failure) && giveBackReadAhead()) {
    result = openChildDirectly(directory, name, links, expected);
  }
  return result;
}

// The readers' descriptors are given back to the walk, which needs one more than the process may
// hold: the rest of the run goes the plain way. False when no readers held any.
bool PosixPlatform::giveBackReadAhead() {
  if (readAhead_ == nullptr) {
    return false;
  }
  readAheadUsable_ = false;
  endReadAhead();
  return true;
}

// The walk's next subdirectory as the readers prepared it, or an ancestor it opens again; with
// `answered` false the caller opens it directly (the readers ended unless they failed at it).
OpenedDirectory PosixPlatform::openChildAhead(const PosixDirectory& parent, AheadNode& node,
                                              std::string_view name, DirectoryIdentity expected,
                                              bool& answered) {
  AheadNode* child = readAhead_->pathChild(node, name);
  if (child == nullptr) {
    readAhead_->leaveTo(node);
    switch (readAhead_->enter(name, child)) {
      case ReadAhead::Entry::kEntered:
        break;
      case ReadAhead::Entry::kFailed:
        return {};  // asked directly: the host tells why, and the readers go on
      case ReadAhead::Entry::kNotAhead:
        // Short of descriptors or memory: the rest of the run goes the plain way.
        readAheadUsable_ = false;
        endReadAhead();
        return {};
      case ReadAhead::Entry::kNotExpected:
        endReadAhead();
        return {};
    }
  }
  const DirectoryIdentity identity{static_cast<std::uint64_t>(child->device),
                                   static_cast<std::uint64_t>(child->inode)};
  if (expected.known() && expected != identity) {
    endReadAhead();  // the walk's listing is not the one the readers made
    return {};
  }
  auto directory = std::make_shared<PosixDirectory>(parent.shared_from_this(), child->name,
                                                    child->device, child->inode);
  directory->session = session_;
  directory->node = child;
  directory->serial = child->serial;
  answered = true;
  return opened(std::move(directory));
}

OpenedDirectory PosixPlatform::openChildDirectly(const PosixDirectory& parent,
                                                 std::string_view name, LinkRule links,
                                                 DirectoryIdentity expected) {
  if (!isPlainName(name)) {
    return failedOpen(failureAt(childPath(*parent.place(), name), EINVAL));
  }
  int error = 0;
  const int parentFd = parent.descriptor(error);
  if (parentFd < 0) {
    return failedOpen(failureAt(parent.place()->path(), error));
  }
  // Exactly the name given: a directory gone since its listing must never be stood in for by
  // another one whose name differs only in case.
  const std::string stored(name);
  struct stat status;
  const int fd = openDirectoryAt(parentFd, stored.c_str(), status, links == LinkRule::kFollowed);
  if (fd < 0) {
    return failedOpen(failureAt(childPath(*parent.place(), name), errno));
  }
  // A found name opened without following a link is checked against the listing's identity,
  // as far as its file system keeps inode numbers; a typed name, followed through links, is
  // checked by the identity alone.
  const bool listed =
      !expected.known() || (links == LinkRule::kNotFollowed
                                ? isListedDirectory(fd, status, static_cast<dev_t>(expected.volume),
                                                    static_cast<ino_t>(expected.file))
                                : isIdentity(status, expected));
  if (!listed) {
    close(fd);  // another directory took its name since the listing: not the one listed
    return failedOpen(failureAt(childPath(*parent.place(), name), PosixDirectory::kMovedError));
  }
  return opened(std::make_shared<PosixDirectory>(
      fd, status, std::make_shared<const HostPlace>(stored, parent.place())));
}

DirectoryListing PosixPlatform::listDirectory(const HostDirectory& directory,
                                              const std::vector<WildcardPattern>& patterns) {
  const PosixDirectory& here = static_cast<const PosixDirectory&>(directory);
  if (readAhead_ != nullptr) {
    AheadNode* node = &patterns == readAheadPatterns_ ? preparedNode(here) : nullptr;
    DirectoryListing listing;
    if (node != nullptr && readAhead_->takeListing(*node, listing.entries)) {
      return listing;
    }
    endReadAhead();  // a listing the readers did not prepare: read it directly
  }
  DirectoryListing listing = listDirectly(here, patterns);
  if (isOutOfHandles(listing.failure) && giveBackReadAhead()) {
    listing = listDirectly(here, patterns);
  }
  return listing;
}

DirectoryListing PosixPlatform::listDirectly(const PosixDirectory& directory,
                                             const std::vector<WildcardPattern>& patterns) {
  DirectoryListing listing;
  int error = 0;
  const int fd = directory.descriptor(error);
  if (fd < 0) {
    listing.failure = failureAt(directory.place()->path(), error);
    return listing;
  }
  ++directoryReads_;
  if (!reader_.read(fd, directory.takeRewind(), listing_, directory.device())) {
    error = errno;
    // Gone while it was read, or a fault of the machine; a directory that may not be read (one
    // open for lookups only) lists as empty.
    if (error == ENOENT || error == ESTALE || error == EIO || error == ENOMEM) {
      listing.failure = failureAt(directory.place()->path(), error);
    }
    return listing;
  }
  // Sorted first and inspected in place: the listing's names stay where the read put them, and
  // what the inspection keeps stays in find order.
  FoundEntries& entries = listing_.entries();
  entries.sortNamesInFindOrder();
  std::size_t kept = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::string_view name = entries[i].name;
    if (std::optional<EntryFacts> facts = inspector_.inspect(
            fd, directory.device(), name.data(), listing_.type(i), matchesAny(patterns, name))) {
      entries.replace(kept++, i, facts->attribute, facts->size, facts->identity);
    }
  }
  entries.truncate(kept);
  entries.compact();  // what waits for the walk holds only what it returns
  listing.entries = std::move(entries);
  listing_.clear();
  return listing;
}

std::vector<std::string> PosixPlatform::entryNames(const HostDirectory& directory) {
  const PosixDirectory& here = static_cast<const PosixDirectory&>(directory);
  std::vector<std::string> names;
  int error = 0;
  const int fd = here.descriptor(error);
  if (fd < 0) {
    return names;
  }
  ++directoryReads_;
  if (reader_.read(fd, here.takeRewind(), listing_, here.device())) {
    names.reserve(listing_.entries().size());
    for (std::size_t i = 0; i < listing_.entries().size(); ++i) {
      names.emplace_back(listing_.entries()[i].name);
    }
  }
  return names;
}

OpenedDirectory PosixPlatform::openCurrentDirectory() {
  struct stat status;
  const int fd = openDirectoryAt(AT_FDCWD, ".", status, true);
  // The path only names the directory in messages; the descriptor is what is searched.
  const std::string path = processDirectory().value_or(".");
  if (fd < 0) {
    EntryFailure failure = failureAt(path, errno);
    failure.kind = EntryFailureKind::kFault;
    return failedOpen(std::move(failure));
  }
  return opened(std::make_shared<PosixDirectory>(fd, status,
                                                 std::make_shared<const HostPlace>(path, nullptr)));
}

std::optional<HostLocation> PosixPlatform::startLocation() {
  const std::optional<std::string> directory = processDirectory();
  if (!directory) {
    return std::nullopt;
  }
  std::optional<DrivePlace> place = locateInDrives(roots_, *directory);
  if (!place) {
    return std::nullopt;
  }
  HostLocation location;
  location.drive = place->drive;
  // The physical path holds no link: each name is the directory itself.
  location.throughLink.assign(place->names.size(), false);
  location.names = std::move(place->names);
  return location;
}

// The node of `directory` in the running read-ahead while it is on the walk's path; nullptr
// when the readers did not prepare it (or another read-ahead did).
AheadNode* PosixPlatform::preparedNode(const PosixDirectory& directory) const {
  if (readAhead_ == nullptr) {
    return nullptr;
  }
  if (&directory == readAheadRoot_) {
    return &readAhead_->root();
  }
  if (directory.session != session_ || directory.node == nullptr) {
    return nullptr;
  }
  return readAhead_->onPath(directory.node, directory.serial);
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
  readAheadRoot_ = nullptr;
  readAheadPatterns_ = nullptr;
}

void PosixPlatform::beginWalk(const WalkPlan& plan) {
  endWalk();
  walkBegun_ = true;
  countersAtBegin_ = counters();
  if (plan.runsCommands || !readAheadUsable_ || plan.root == nullptr || plan.patterns == nullptr ||
      plan.patterns->size() > kMostReadAheadPatterns) {
    return;  // a command may change the tree under the readers
  }
  if (!readAheadLimits_) {
    // Measured once, not at every walk; with no readers to be had the walk stays plain.
    readAheadLimits_ = readAheadLimitsForProcess(options_.readAheadReaders);
    readAheadLimits_->readersFirst = options_.readersFirst;
  }
  if (readAheadLimits_->readers == 0) {
    return;
  }
  const PosixDirectory& root = static_cast<const PosixDirectory&>(*plan.root);
  int error = 0;
  const int fd = root.descriptor(error);
  // The readers' own, whatever the walk closes, with a read position of its own.
  const int own = fd >= 0 ? openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
  if (own < 0) {
    return;
  }
  try {
    readAhead_ = std::make_unique<ReadAhead>(own, root.device(), *plan.patterns, *readAheadLimits_);
  } catch (const std::bad_alloc&) {
    return;  // the walk goes on by itself
  }
  ++session_;
  readAheadRoot_ = &root;
  readAheadPatterns_ = plan.patterns;
}

void PosixPlatform::endWalk() {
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

bool PosixPlatform::runCommand(const std::string& line, const HostDirectory& directory) {
  commandFailure_.reset();
  commandLength_ = LineLength::kFitted;
  endReadAhead();  // the command may change the tree
  console_.flush();
  if (console_.writeFailure()) {
    return false;  // the run's output is lost: it ends without running anything more
  }
  int error = 0;
  const int fd = static_cast<const PosixDirectory&>(directory).descriptor(error);
  if (fd < 0) {
    commandFailure_ = error == PosixDirectory::kMovedError ? kMovedReason : std::strerror(error);
    return false;
  }
  const CommandStart start = runCommandLine(options_.shell, line, fd);
  if (!start.started()) {
    commandFailure_ = std::strerror(start.error);
    if (start.error == E2BIG) {
      commandLength_ = LineLength::kTooLong;
    }
  } else if (start.programNotStarted) {
    commandLength_ = LineLength::kPerhapsTooLong;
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

CommandLineMeasure PosixPlatform::commandLineMeasure() const {
  // The kernel counts every word of the new program and every variable of its environment:
  // its bytes, its NUL and a pointer to it, within an argument space of a quarter of the stack
  // limit (which sysconf gives), never less than 32 pages nor, on Linux, more than 6 MiB.
  const long argMax = sysconf(_SC_ARG_MAX);
  std::size_t space = argMax > 0 ? static_cast<std::size_t>(argMax) : _POSIX_ARG_MAX;
#ifdef __linux__
  constexpr std::size_t kLinuxLargestSpace = 6 * 1024 * 1024;
  space = std::min(space, kLinuxLargestSpace);
#endif
  // A direct start gives the program PWD naming the match's directory: counted at its longest.
  const std::string longestPwd = "PWD=" + std::string(PATH_MAX, '/');
  std::vector<std::string_view> environment = {longestPwd};
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (std::strncmp(*entry, "PWD=", 4) != 0) {
      environment.emplace_back(*entry);
    }
  }
  // As xargs leaves it: a margin for the program's path, which the kernel copies too.
  constexpr std::size_t kMargin = 2048;
  CommandLineMeasure measure;
  measure.room = kernelArgumentRoom(space, environment, sizeof(char*), kMargin);
  // The shell gets the line as one argument, and the kernel takes none longer than
  // MAX_ARG_STRLEN (32 pages, 131072 bytes) with its terminating NUL.
  measure.longest = 131072 - 1;
  measure.wordCost = sizeof(char*);
  measure.endCost = 1;
  return measure;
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
// error. VTQ_READ_AHEAD_FIRST=1 lets the readers read all they may before each step of the walk,
// so that a test knows they did the reads.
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
  const char* first = std::getenv("VTQ_READ_AHEAD_FIRST");
  options.readersFirst = first != nullptr && std::string_view(first) == "1";
  return std::make_unique<PosixPlatform>(std::move(options));
}

}  // namespace vtq
