#include "platform/posix/readahead.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/posix/readahead_lock.h"

namespace vtq {
namespace {

// Beyond a dozen, readers of a tree in the cache contend for the walk's order more than they
// gain; readers waiting on a disk gain up to a few dozen.
constexpr unsigned kMostReaders = 12;
constexpr unsigned kMostReadersWaitingOnDisk = 32;
// The readers grow when at least one in kSlowShare of the last kReadsPerLook reads waited on
// the disk: a few blocks the cache let go of, in a tree it holds otherwise, are not worth it.
constexpr std::uint64_t kReadsPerLook = 64;
constexpr unsigned kSlowShare = 8;
// A reader's stack: a few times what it uses, which is what its calls take (none recurses), with
// room for the sanitizers' larger frames.
constexpr std::size_t kReaderStackBytes = 1024 * 1024;
// Descriptors left to the walk's own levels, the console and whatever the process opens besides.
constexpr std::size_t kSparedDescriptors = 16;
constexpr std::size_t kMostOpenDirectories = 256;
unsigned processorsAvailable() {
#ifdef __linux__
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) {
    return static_cast<unsigned>(CPU_COUNT(&set));
  }
#endif
  const unsigned count = std::thread::hardware_concurrency();
  return count > 0 ? count : 1;
}

// True when this thread has read from the disk since it last asked (the first time: since it
// started); false where the host cannot tell.
bool readFromDiskSinceLastAsked() {
#ifdef RUSAGE_THREAD
  thread_local long inputBefore = 0;
  struct rusage usage;
  if (getrusage(RUSAGE_THREAD, &usage) != 0) {
    return false;
  }
  const bool more = usage.ru_inblock > inputBefore;
  inputBefore = usage.ru_inblock;
  return more;
#else
  return false;
#endif
}

// Grows the descriptor table, while the walk is still the only thread, to hold every descriptor
// the read-ahead may open (`extra` beyond those open now): Linux waits for a grace period of its
// read-copy-update whenever a table that several threads share grows, some tens of milliseconds
// on a busy machine, and the readers would grow it two or three times over.
void growDescriptorTable(int anyOpenFd, std::size_t extra) {
  const std::size_t highest = openDescriptorCount() + extra;
  struct rlimit files;
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY &&
      highest >= files.rlim_cur) {
    return;  // the table never grows past the limit anyway
  }
  const int probe = fcntl(anyOpenFd, F_DUPFD_CLOEXEC, static_cast<int>(highest));
  if (probe >= 0) {
    close(probe);
  }
}

}  // namespace

std::size_t openDescriptorCount() {
  for (const char* list : {"/proc/self/fd", "/dev/fd"}) {
    DIR* directory = opendir(list);
    if (directory == nullptr) {
      continue;
    }
    std::size_t count = 0;
    while (const dirent* entry = readdir(directory)) {
      count += entry->d_name[0] != '.' ? 1 : 0;
    }
    closedir(directory);
    return count > 0 ? count - 1 : 0;  // less the listing's own
  }
  return 64;
}

ReadAheadLimits readAheadLimitsForProcess(int readers) {
  ReadAheadLimits limits;
  limits.readers =
      readers >= 0 ? static_cast<unsigned>(readers) : std::min(processorsAvailable(), kMostReaders);
  struct rlimit files;
  std::size_t allowed = kMostOpenDirectories + kSparedDescriptors + 64;
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY) {
    allowed = static_cast<std::size_t>(files.rlim_cur);
  }
  const std::size_t used = openDescriptorCount() + 1 + kSparedDescriptors;  // +1: the root's
  const std::size_t spare = allowed > used ? allowed - used : 0;
  limits.openDirectories = std::min(spare, kMostOpenDirectories);
  // Every reader and the walk hold at most two descriptors at once (a parent and the directory
  // being read), so that many always let one of them go on.
  const std::size_t fit = limits.openDirectories / 2;
  limits.readers =
      fit >= 2 ? std::min<unsigned>(limits.readers, static_cast<unsigned>(fit - 1)) : 0;
  if (readers < 0 && limits.readers > 0) {
    limits.mostReaders =
        std::min<unsigned>(kMostReadersWaitingOnDisk, static_cast<unsigned>(fit - 1));
  }
  limits.walkHelps = processorsAvailable() <= limits.readers;
  return limits;
}

ReadAhead::ReadAhead(int rootFd, dev_t rootDevice, const std::vector<WildcardPattern>& patterns,
                     const ReadAheadLimits& limits)
    : limits_(limits),
      wildcards_(patterns),
      cache_(limits.openDirectories),
      walkPreparer_(wildcards_) {
  std::shared_ptr<AheadNode> root;
  try {
    root = std::make_shared<AheadNode>();
  } catch (const std::bad_alloc&) {
    close(rootFd);
    throw;
  }
  cache_.addRoot(*root, rootFd);
  root->device = rootDevice;
  root->serial = ++serials_;
  root_ = root.get();
  if (wildcards_.size() > kMostReadAheadPatterns) {
    throw std::bad_alloc();  // more searches than a directory keeps track of: the host walks
                             // plainly
  }
  ++walkReads_;
  const DirectoryPreparer::Result rootRead =
      walkPreparer_.prepare(rootFd, rootDevice, stopping_, root->prepared);
  entryLookups_ += walkPreparer_.entryLookups();
  if (rootRead != DirectoryPreparer::Result::kReady) {
    throw std::bad_alloc();  // nothing to start from: the host walks plainly
  }
  scheduler_ = std::make_unique<WalkOrderScheduler>(
      std::move(root), cache_,
      WalkOrderScheduler::Limits{limits.aheadDirectories, limits.aheadEntries});
  if (limits_.readers > 0) {
    growDescriptorTable(scheduler_->current().fd, limits_.openDirectories + kSparedDescriptors);
  }
  startReaders(limits_.readers);
  if (!readers_.empty()) {
    scheduler_->handReleasesToReaders();
  }
}

void ReadAhead::startReaders(std::size_t count) {
  try {
    readers_.reserve(readers_.size() + count);
  } catch (const std::bad_alloc&) {
    return;  // no memory for them: the readers there are go on (with none the walk reads)
  }
  // A reader needs little stack (nothing it does recurses), and a process's address space may be
  // limited: the default of the main thread's stack limit for each of up to 32 readers would
  // take a few hundred megabytes of it.
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kReaderStackBytes);
  // The readers take no signal: the walk's thread handles them as it would alone.
  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &previous);
  for (std::size_t i = 0; i < count; ++i) {
    pthread_t thread;
    if (pthread_create(&thread, &attributes, &ReadAhead::startReader, this) != 0) {
      break;  // no more threads to be had: fewer readers
    }
    readers_.push_back(thread);  // has room: no throw
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  pthread_attr_destroy(&attributes);
}

void* ReadAhead::startReader(void* readAhead) {
  static_cast<ReadAhead*>(readAhead)->runReader();
  return nullptr;
}

// Reading that waits on the disk is done sooner with more requests before it at once; readers
// waiting in the kernel take no processor. Only the walk's thread starts readers.
void ReadAhead::growWhenReadingWaits() {
  // The counters are the readers' to write: the walk reads them only now and then, as every
  // look takes their cache lines from the readers.
  if (++entriesSinceLook_ < kReadsPerLook || readers_.empty() ||
      readers_.size() >= limits_.mostReaders) {
    return;
  }
  entriesSinceLook_ = 0;
  const std::uint64_t reads =
      readerReads_.load(std::memory_order_relaxed) + walkReads_.load(std::memory_order_relaxed);
  if (reads - readsAtLastLook_ < kReadsPerLook) {
    return;
  }
  const unsigned slow = slowReads_.exchange(0, std::memory_order_relaxed);
  const std::uint64_t looked = reads - readsAtLastLook_;
  readsAtLastLook_ = reads;
  if (slow * kSlowShare >= looked) {
    startReaders(std::min(readers_.size(), limits_.mostReaders - readers_.size()));
  }
}

ReadAhead::~ReadAhead() {
  stopping_ = true;
  if (scheduler_ != nullptr) {
    scheduler_->stop();
  }
  cache_.stop();
  for (const pthread_t reader : readers_) {
    pthread_join(reader, nullptr);
  }
}

// Nothing escapes a reader: a reader that cannot allocate leaves the directory it held to the
// walk (which then ends the read-ahead there) and stops.
void ReadAhead::runReader() {
#ifdef __linux__
  // Named from within: naming another thread opens its /proc entry, which can stall the
  // starting walk for tens of milliseconds while the readers already run.
  pthread_setname_np(pthread_self(), kReaderName);  // for tools and tests
#endif
  DescriptorCache::Hold hold;  // from one directory to the next, let go when the reader ends
  try {
    constexpr std::size_t kBatch = 4;
    DirectoryPreparer preparer(wildcards_);
    std::vector<WalkOrderScheduler::Handover> batch;
    batch.reserve(kBatch);
    WalkOrderScheduler::Chores chores;
    chores.released.reserve(WalkOrderScheduler::kReleasesHandedOver);
    bool outOfMemory = false;
    for (;;) {
      scheduler_->exchange(batch, outOfMemory ? 0 : kBatch, chores);
      // Every exchange's chores are done, the last one's too: a directory given up and not
      // released would be freed while the cache still lists it.
      cache_.releaseAll(chores.released);
      chores.released.clear();
      chores.dead.clear();
      if (batch.empty() || outOfMemory) {
        break;
      }
      for (WalkOrderScheduler::Handover& handover : batch) {
        if (outOfMemory) {
          handover.state = AheadNode::State::kNotAhead;  // left to the walk
          continue;
        }
        DirectoryPreparer::Result result;
        handover.state = readCounted(*handover.node, preparer, hold, readerReads_, result);
        outOfMemory = result == DirectoryPreparer::Result::kNoMemory;
      }
      // The hold is kept for the next batch, whose first directory is most often a sibling of
      // this one's last; it is at most two descriptors however long the reader waits.
    }
    for (WalkOrderScheduler::Handover& handover : batch) {
      scheduler_->finish(*handover.node, AheadNode::State::kNotAhead);  // taken after the failure
    }
  } catch (...) {
    // Out of memory while no directory was held: nothing is owed to the walk.
  }
  cache_.letGo(hold);
}

AheadNode::State ReadAhead::readCounted(AheadNode& node, DirectoryPreparer& preparer,
                                        DescriptorCache::Hold& hold,
                                        std::atomic<std::uint64_t>& reads,
                                        DirectoryPreparer::Result& result) {
  const std::uint64_t readsBefore = preparer.directoryReads();
  const std::uint64_t lookupsBefore = preparer.entryLookups();
  // Timed only where the readers may grow: the clock is read twice a directory.
  const bool timed = limits_.mostReaders > limits_.readers;
  const auto start =
      timed ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point();
  result = read(node, preparer, hold);
  if (timed && std::chrono::steady_clock::now() - start >= limits_.slowRead &&
      (!limits_.slowMeansDisk || readFromDiskSinceLastAsked())) {
    slowReads_.fetch_add(1, std::memory_order_relaxed);
  }
  reads += preparer.directoryReads() - readsBefore;
  entryLookups_ += preparer.entryLookups() - lookupsBefore;
  if (result == DirectoryPreparer::Result::kReady) {
    return AheadNode::State::kReady;
  }
  return result == DirectoryPreparer::Result::kFailed ? AheadNode::State::kFailed
                                                      : AheadNode::State::kNotAhead;
}

// A reader is on the directory the walk enters: it is done sooner than any other directory the
// walk could read meanwhile, so the walk waits a moment before it helps.
void ReadAhead::awaitBriefly(const AheadNode& node) {
  // Bounded by the clock, not by a count: a processor's pause instruction takes from a few to a
  // few hundred cycles, depending on the model.
  constexpr auto kLongest = std::chrono::microseconds(500);
  constexpr int kSpinsBetweenLooks = 64;
  const auto deadline = std::chrono::steady_clock::now() + kLongest;
  while (node.state.load(std::memory_order_acquire) == AheadNode::State::kReading) {
    for (int i = 0; i < kSpinsBetweenLooks; ++i) {
      relaxProcessor();
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      return;
    }
  }
}

void ReadAhead::readOnWalk(AheadNode& node) {
  DirectoryPreparer::Result result;
  DescriptorCache::Hold hold;
  const AheadNode::State state = readCounted(node, walkPreparer_, hold, walkReads_, result);
  cache_.letGo(hold);  // the walk holds nothing while it goes on
  scheduler_->finish(node, state);
}

// Reads `node` with its parent's descriptor pinned and one descriptor reserved for it, as
// `hold` keeps them from one directory to the next.
DirectoryPreparer::Result ReadAhead::read(AheadNode& node, DirectoryPreparer& preparer,
                                          DescriptorCache::Hold& hold) {
  // The parent is held by the node until it is finished.
  if (node.discarded || !cache_.holdFor(hold, *node.parent)) {
    return DirectoryPreparer::Result::kShortage;
  }
  int fd = -1;
  DirectoryPreparer::Result result = preparer.prepareChild(
      hold.parentFd, node.name.c_str(), node.device, node.inode, stopping_, node.prepared, fd);
  if (fd >= 0 && !cache_.adoptHeld(hold, node, fd)) {
    result = DirectoryPreparer::Result::kShortage;  // passed by meanwhile
  }
  if (result == DirectoryPreparer::Result::kReady) {
    makeChildNodes(node);
  }
  return result;
}

ReadAhead::Entry ReadAhead::enter(std::string_view name, AheadNode*& entered) {
  try {
    growWhenReadingWaits();
    bool mine = false;
    std::optional<WalkOrderScheduler::Arrival> arrived;
    AheadNode* child = scheduler_->locate(name, mine, arrived);
    if (child == nullptr) {
      return Entry::kNotExpected;
    }
    if (!arrived) {
      if (mine) {
        readOnWalk(*child);
      } else if (!limits_.walkHelps) {
        awaitBriefly(*child);  // spinning would take a processor from its reader
      }
      while (std::shared_ptr<AheadNode> help = scheduler_->waitFor(*child, limits_.walkHelps)) {
        readOnWalk(*help);
      }
      arrived = scheduler_->arrive(*child);
    }
    switch (*arrived) {
      case WalkOrderScheduler::Arrival::kEntered:
        child->serial = ++serials_;
        entered = child;
        return Entry::kEntered;
      case WalkOrderScheduler::Arrival::kFailed:
        return Entry::kFailed;
      case WalkOrderScheduler::Arrival::kNotAhead:
        break;
    }
  } catch (const std::bad_alloc&) {
    // The walk goes on by itself.
  }
  return Entry::kNotAhead;
}

AheadNode* ReadAhead::onPath(const AheadNode* node, std::uint64_t serial) const {
  for (AheadNode* at = &scheduler_->current(); at != nullptr; at = at->up()) {
    if (at == node) {
      return at->serial == serial ? at : nullptr;
    }
  }
  return nullptr;
}

AheadNode* ReadAhead::pathChild(const AheadNode& parent, std::string_view name) const {
  AheadNode* at = &scheduler_->current();
  if (at->depth <= parent.depth) {
    return nullptr;
  }
  while (at->depth > parent.depth + 1) {
    at = at->up();
  }
  return at->up() == &parent && at->name == name ? at : nullptr;
}

void ReadAhead::leaveTo(const AheadNode& node) {
  while (&scheduler_->current() != &node && scheduler_->leave()) {
  }
}

bool ReadAhead::takeListing(AheadNode& node, FoundEntries& entries) {
  if (&node != &scheduler_->current() || node.listed) {
    return false;
  }
  node.listed = true;
  entries = std::move(node.prepared.entries);
  return true;
}

ReadAhead::Counters ReadAhead::counters() const {
  return {readerReads_.load(), walkReads_.load(), entryLookups_.load()};
}

}  // namespace vtq
