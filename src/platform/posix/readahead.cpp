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
#include <cstdlib>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "containers/out_of_memory.h"
#include "platform/posix/readahead_lock.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace vtq {
namespace {

// Beyond a dozen, readers of a tree in the cache contend for the walk's order more than they
// gain; readers waiting on a disk or a file server gain up to a few dozen (a server across a
// millisecond's round trip answers many requests at once, each after the same wait).
constexpr unsigned kMostReaders = 12;
constexpr unsigned kMostReadersWhileWaiting = 64;
// A read waited when it took this many times the processor time its thread spent on it.
constexpr std::uint64_t kWaitingToWorking = 4;
// The readers grow when at least one in kSlowShare of the last kReadsPerLook reads waited: a
// few blocks the cache let go of, in a tree it holds otherwise, are not worth it.
constexpr std::uint64_t kReadsPerLook = 16;
constexpr unsigned kSlowShare = 8;
// A reader's stack: a few times what it uses, which is what its calls take (nothing it does
// recurses but the sort, a few dozen frames deep). The sanitizers' frames are several times
// larger, and they keep state of their own on each thread's stack.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr std::size_t kReaderStackBytes = 1024 * 1024;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr std::size_t kReaderStackBytes = 1024 * 1024;
#else
constexpr std::size_t kReaderStackBytes = 256 * 1024;
#endif
#else
constexpr std::size_t kReaderStackBytes = 256 * 1024;
#endif
// What a reader thread takes of the address space besides what it reads ahead: its stack, its
// directory reader's buffer (a megabyte) and what its lists and the allocator keep. The walk's own
// reader costs as much again.
constexpr std::size_t kReaderBytes = kReaderStackBytes + 1536 * 1024;
// What the readers read ahead costs, as an upper bound: an entry with its name and the
// allocator's share, a directory with its node, its children's records and its descriptor's.
constexpr std::size_t kBytesPerEntryAhead = 192;
constexpr std::size_t kBytesPerDirectoryAhead = 1024;
// The address space glibc reserves for each arena of malloc's besides the main one (twice its
// largest heap, while it aligns it).
constexpr std::size_t kArenaReserveBytes = std::size_t{128} << 20;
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

// What this thread has spent so far (the wall time left zero), where the host tells: its
// processor time and how often it slept in the kernel or was preempted. All zero where it
// cannot tell.
ReadSpent threadSpentSoFar() {
  ReadSpent spent;
#ifdef RUSAGE_THREAD
  struct rusage usage;
  if (getrusage(RUSAGE_THREAD, &usage) == 0) {
    const auto microseconds = [](const timeval& time) {
      return std::chrono::seconds(time.tv_sec) + std::chrono::microseconds(time.tv_usec);
    };
    spent.processor = microseconds(usage.ru_utime) + microseconds(usage.ru_stime);
    spent.sleeps = static_cast<std::uint64_t>(usage.ru_nvcsw);
    spent.preemptions = static_cast<std::uint64_t>(usage.ru_nivcsw);
  }
#endif
  return spent;
}

// What the thread spent between `before` and `after` on a read that took `wall`.
ReadSpent spentBetween(const ReadSpent& before, const ReadSpent& after,
                       std::chrono::microseconds wall) {
  return {wall, after.processor - before.processor, after.sleeps - before.sleeps,
          after.preemptions - before.preemptions};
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

// Every arena of glibc's malloc but the main one reserves kArenaReserveBytes of address space,
// and glibc makes one for each thread that allocates while the others do, up to eight per
// processor: within a limit of address space a few readers' arenas take all of it, and a thread
// that then allocates finds no room. Within a limit the readers share the arenas that fit in an
// eighth of the room (as a rule just the main one, whose lock the thread caches spare them most
// of the time); without one glibc chooses. Set before the first reader allocates: glibc takes
// the bound when it makes its second arena.
void boundMallocArenas(unsigned threads) {
#if defined(__GLIBC__) && defined(M_ARENA_MAX)
  const std::optional<std::size_t> room = addressSpaceRoom();
  if (room) {
    const std::size_t extra = std::min<std::size_t>(threads, *room / 8 / kArenaReserveBytes);
    mallopt(M_ARENA_MAX, static_cast<int>(1 + extra));
  }
#else
  (void)threads;  // other allocators reserve no such room per thread
#endif
}

}  // namespace

std::optional<std::size_t> addressSpaceRoom() {
  struct rlimit space;
  if (getrlimit(RLIMIT_AS, &space) != 0 || space.rlim_cur == RLIM_INFINITY) {
    return std::nullopt;
  }
  const auto limit = static_cast<std::size_t>(space.rlim_cur);
  std::size_t used = limit;  // where the host cannot tell: no room to spare
#ifdef __linux__
  // The first number is the size of every mapping in pages, which the limit counts.
  const int fd = open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    char text[64];
    const ssize_t got = read(fd, text, sizeof text - 1);
    close(fd);
    if (got > 0) {
      text[got] = '\0';
      const unsigned long long pages = std::strtoull(text, nullptr, 10);
      if (pages > 0) {
        used = static_cast<std::size_t>(pages) * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
      }
    }
  }
#endif
  return limit > used ? limit - used : 0;
}

ReadAheadLimits fitToAddressSpace(ReadAheadLimits limits, std::size_t room) {
  // At most half the room goes to the read-ahead, a quarter to its threads and a quarter to what
  // they read ahead: the walk keeps the rest, which is what it takes alone.
  const std::size_t quarter = room / 4;
  const std::size_t threads = quarter / kReaderBytes;  // the walk's own reader among them
  const unsigned fit =
      threads > 1
          ? static_cast<unsigned>(std::min<std::size_t>(threads - 1, kMostReadersWhileWaiting))
          : 0;
  limits.readers = std::min(limits.readers, fit);
  limits.mostReaders = limits.readers > 0 ? std::min(limits.mostReaders, fit) : 0;
  limits.aheadEntries = std::min(limits.aheadEntries, quarter / 2 / kBytesPerEntryAhead);
  limits.aheadDirectories =
      std::min(limits.aheadDirectories, quarter / 2 / kBytesPerDirectoryAhead);
  return limits;
}

bool readWaited(const ReadSpent& read, std::chrono::microseconds slowRead) {
  // Slept more often than it was preempted: a machine busy with other work makes a read of a
  // tree in the cache slow too, but by taking the processor from it, and more readers would
  // only queue for the processors as well.
  return read.wall >= slowRead && read.wall >= kWaitingToWorking * read.processor &&
         read.sleeps > 0 && read.sleeps > read.preemptions;
}

std::size_t readersAfterLook(std::size_t readers, std::size_t mostReaders, std::uint64_t waited,
                             std::uint64_t looked) {
  if (readers >= mostReaders || waited * kSlowShare < looked) {
    return readers;
  }
  // Most reads waiting is a file server or a disk all the way: what each request waits for
  // does not shrink with more of them, so the readers go to the most at once rather than
  // doubling over a few hundred reads, which on a tree of a few thousand directories is a good
  // part of the walk.
  if (waited * 2 >= looked) {
    return mostReaders;
  }
  return std::min(readers * 2, mostReaders);
}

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
        std::min<unsigned>(kMostReadersWhileWaiting, static_cast<unsigned>(fit - 1));
  }
  if (const std::optional<std::size_t> room = addressSpaceRoom()) {
    limits = fitToAddressSpace(limits, *room);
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
  if (limits_.readers > 0) {
    boundMallocArenas(std::max(limits_.readers, limits_.mostReaders));
  }
  startReaders(limits_.readers);
  if (!readers_.empty()) {
    scheduler_->handReleasesToReaders();
  }
  awaitReadersWhenFirst();
}

void ReadAhead::startReaders(std::size_t count) {
  try {
    const AllocationFailureThrows orFewerReaders;  // the run goes on without them
    readers_.reserve(readers_.size() + count);
  } catch (const std::bad_alloc&) {
    return;  // no memory for them: the readers there are go on (with none the walk reads)
  }
  // A reader needs little stack (nothing it does recurses), and a process's address space may be
  // limited: the default of the main thread's stack limit for each of up to 64 readers would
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
  ReadAhead& self = *static_cast<ReadAhead*>(readAhead);
  self.runReader();
  if (self.limits_.readersFirst) {
    self.scheduler_->readerEnded();
  }
  return nullptr;
}

void ReadAhead::awaitReadersWhenFirst() {
  if (limits_.readersFirst && !readers_.empty()) {
    scheduler_->awaitReaders(readers_.size());
  }
}

// Reading that waits on a disk or a file server is done sooner with more requests before it at
// once; readers waiting in the kernel take no processor. Only the walk's thread starts readers.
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
  startReaders(readersAfterLook(readers_.size(), limits_.mostReaders, slow, looked) -
               readers_.size());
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

// Nothing escapes a reader: one that cannot allocate hands the directories it was given back to
// the walk (which then ends the read-ahead there) and stops; the others go on meanwhile.
void ReadAhead::runReader() {
#ifdef __linux__
  // Named from within: naming another thread opens its /proc entry, which can stall the
  // starting walk for tens of milliseconds while the readers already run.
  pthread_setname_np(pthread_self(), kReaderName);  // for tools and tests
#endif
  // The run can go on without this thread: its allocations that fail come back to it as
  // std::bad_alloc, where the walk's would end the run.
  const AllocationFailureThrows handsBack;
  DescriptorCache::Hold hold;  // from one directory to the next, let go when the reader ends
  std::vector<WalkOrderScheduler::Handover> batch;
  WalkOrderScheduler::Chores chores;
  try {
    readUntilDone(batch, chores, hold);
  } catch (const std::bad_alloc&) {
    // Out of memory between two directories or while taking more: what was handed to this
    // reader and not read goes back to the walk below.
  }
  for (WalkOrderScheduler::Handover& handover : batch) {
    const bool read = handover.state != AheadNode::State::kReading;
    scheduler_->finish(*handover.node, read ? handover.state : AheadNode::State::kNotAhead);
  }
  // A directory given up and not released would be freed while the cache still lists it.
  cache_.releaseAll(chores.released);
  cache_.letGo(hold);
}

void ReadAhead::readUntilDone(std::vector<WalkOrderScheduler::Handover>& batch,
                              WalkOrderScheduler::Chores& chores, DescriptorCache::Hold& hold) {
  constexpr std::size_t kBatch = 4;
  DirectoryPreparer preparer(wildcards_);
  batch.reserve(kBatch);
  chores.released.reserve(WalkOrderScheduler::kReleasesHandedOver);
  bool outOfMemory = false;
  for (;;) {
    scheduler_->exchange(batch, outOfMemory ? 0 : kBatch, chores);
    // Every exchange's chores are done, the last one's too.
    cache_.releaseAll(chores.released);
    chores.released.clear();
    chores.dead.clear();
    if (batch.empty() || outOfMemory) {
      return;  // the last exchange finished the batch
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
}

AheadNode::State ReadAhead::readCounted(AheadNode& node, DirectoryPreparer& preparer,
                                        DescriptorCache::Hold& hold,
                                        std::atomic<std::uint64_t>& reads,
                                        DirectoryPreparer::Result& result) {
  const std::uint64_t readsBefore = preparer.directoryReads();
  const std::uint64_t lookupsBefore = preparer.entryLookups();
  // Timed only where the readers may grow: the clock is read twice a directory. What the
  // thread spent is asked of the host (a system call each time) only once some read was slow,
  // so a tree in the cache, whose reads are all quick, pays nothing for it.
  const bool timed = limits_.mostReaders > limits_.readers;
  const bool judged =
      timed && limits_.slowMeansWaiting && readsWereSlow_.load(std::memory_order_relaxed);
  const auto start =
      timed ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point();
  const ReadSpent before = judged ? threadSpentSoFar() : ReadSpent();
  result = read(node, preparer, hold);
  if (timed) {
    const auto wall = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - start);
    if (wall >= limits_.slowRead) {
      if (!limits_.slowMeansWaiting ||
          (judged &&
           readWaited(spentBetween(before, threadSpentSoFar(), wall), limits_.slowRead))) {
        slowReads_.fetch_add(1, std::memory_order_relaxed);
      } else if (!judged) {
        readsWereSlow_.store(true, std::memory_order_relaxed);  // the next reads are judged
      }
    }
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
    awaitReadersWhenFirst();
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
