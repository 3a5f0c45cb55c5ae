// Reading directories ahead of a depth-first walk: reader threads take directories from the
// ordered scheduler, open them through the descriptor cache and prepare them with their own
// directory reader; the walk steps through the same tree and takes over each directory's
// listing when it gets there. The walk sees exactly what it would have read itself; only the
// waiting goes away, since the kernel can read several directories at once. This file owns the
// threads and the hand-over between them and the walk.
#pragma once

#include <pthread.h>
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dos/wildcard.h"
#include "platform/platform.h"
#include "platform/posix/readahead_descriptors.h"
#include "platform/posix/readahead_reader.h"
#include "platform/posix/readahead_scheduler.h"

namespace vtq {

// The name reader threads carry where the host names threads.
inline constexpr char kReaderName[] = "vtq-reader";

// How far the readers may run ahead of the walk.
struct ReadAheadLimits {
  unsigned readers = 1;      // threads besides the walk's own, at the start
  unsigned mostReaders = 0;  // threads the readers may grow to while reading waits on the disk
                             // (below `readers`: no growing)
  // A directory read that takes this long, and waited far longer than its thread computed
  // (readWaited), waited on a disk or a file server; after a few of them the readers grow, so
  // that the disk or the server has more requests to serve at once. A read slowed by a busy
  // machine alone, with the tree in the cache, does not count.
  std::chrono::microseconds slowRead{1000};
  bool slowMeansWaiting = true;           // false: every slow read counts (for tests)
  std::size_t openDirectories = 16;       // descriptors the readers and the walk may hold at once
  std::size_t aheadDirectories = 4096;    // directories read, or being read, not yet entered
  std::size_t aheadEntries = 256 * 1024;  // entries those directories hand to the walk
  bool walkHelps = true;  // a waiting walk reads the next directory itself: there are fewer
                          // processors than threads, so waiting would leave one unused
  // For tests: the walk takes its first step into the tree, and every step after, only once
  // the readers have read all the budget lets them, so that what they prepare for it is a fact
  // and not a race. Nothing else changes: the same readers read the same directories.
  bool readersFirst = false;
};

// What one directory read took, and what its thread spent meanwhile.
struct ReadSpent {
  std::chrono::microseconds wall{0};       // from its start to its end
  std::chrono::microseconds processor{0};  // the thread's processor time meanwhile
  std::uint64_t sleeps = 0;  // times the thread slept in the kernel (for I/O, a server, a lock)
  std::uint64_t preemptions = 0;  // times another thread took its processor
};

// True when a read waited rather than computed: at least `slowRead`, at least four times its
// processor time, and it slept more often than it was preempted. FUSE and network file systems
// never count as reading from the disk, but their reads sleep until the server answers.
bool readWaited(const ReadSpent& read, std::chrono::microseconds slowRead);

// The readers there should be, `readers` of at most `mostReaders` now, after `looked` reads of
// which `waited` waited (readWaited): as many when few waited, twice as many when one in eight
// did, and the most at once when half of them did.
std::size_t readersAfterLook(std::size_t readers, std::size_t mostReaders, std::uint64_t waited,
                             std::uint64_t looked);

// Descriptors the process has open now, or a generous guess where the host cannot list them.
std::size_t openDescriptorCount();

// Limits for this process: `readers` threads when not negative, else one per processor the
// process may run on (at most 12), growing up to 64 while reading waits (readWaited);
// descriptors from RLIMIT_NOFILE less those already open. No readers when there are too few
// descriptors to spare.
ReadAheadLimits readAheadLimitsForProcess(int readers);

// The address space the process may still take when it is limited (RLIMIT_AS): the limit less
// every mapping it holds now, or 0 where the host cannot tell those. nullopt without a limit.
std::optional<std::size_t> addressSpaceRoom();

// `limits` cut down so that the readers, their stacks and what they read ahead take at most half
// of `room` bytes of address space, as estimated from above; no readers when not even one fits
// beside the walk's own reader.
ReadAheadLimits fitToAddressSpace(ReadAheadLimits limits, std::size_t room);

class ReadAhead {
 public:
  // What entering a subdirectory came to.
  enum class Entry {
    kEntered,      // the walk is in the subdirectory now
    kFailed,       // the readers could not open it as listed: the walk's own attempt tells why
    kNotAhead,     // the readers are short of descriptors or memory: end the read-ahead
    kNotExpected,  // not a subdirectory the readers expect the walk to enter
  };

  // Directories read so far, by whom, and the lookups made on entries.
  struct Counters {
    std::uint64_t readerReads = 0;  // prepared by reader threads
    std::uint64_t walkReads = 0;    // read on the walk's own thread
    std::uint64_t entryLookups = 0;
  };

  // Starts at the directory open at `rootFd` (taken over), which lies on `rootDevice`: reads it
  // at once on the caller's thread, then starts the readers on the tree below. Every directory
  // is listed for `patterns`, as the host's listDirectory lists it. Throws std::bad_alloc when
  // it cannot start; then the walk goes on without it.
  ReadAhead(int rootFd, dev_t rootDevice, const std::vector<WildcardPattern>& patterns,
            const ReadAheadLimits& limits);
  // Stops every reader at once, joins it and closes every descriptor.
  ~ReadAhead();
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // The start directory, and the directory the walk is in (the start or one below it that it
  // entered last and has not left).
  AheadNode& root() const { return *root_; }
  AheadNode& current() const { return scheduler_->current(); }

  // `node` when it is the walk's directory or one above it and still the one that was given
  // `serial` on entry; else nullptr. Nothing is read of `node` itself, which may be gone.
  AheadNode* onPath(const AheadNode* node, std::uint64_t serial) const;
  // The directory below `parent` (on the walk's path) on the way to the walk's directory when
  // it is called `name`: one the walk opens again from above. Else nullptr.
  AheadNode* pathChild(const AheadNode& parent, std::string_view name) const;
  // Steps back until the walk is in `node`, on its path.
  void leaveTo(const AheadNode& node);

  // Hands the listing of the walk's directory `node` to `entries`: false when `node` is not the
  // walk's directory, or its listing was taken before.
  bool takeListing(AheadNode& node, FoundEntries& entries);
  // Enters the subdirectory `name` of the walk's directory, waiting for it to be read (or
  // reading it on the caller's thread when no reader has started it). On kEntered, `child` is
  // the directory the walk is in now.
  Entry enter(std::string_view name, AheadNode*& child);

  Counters counters() const;

 private:
  void startReaders(std::size_t count);
  static void* startReader(void* readAhead);
  // The reader's work until the read-ahead stops or the reader runs out of memory; may throw
  // std::bad_alloc, with `batch` holding the directories handed to it and not finished.
  void readUntilDone(std::vector<WalkOrderScheduler::Handover>& batch,
                     WalkOrderScheduler::Chores& chores, DescriptorCache::Hold& hold);
  void growWhenReadingWaits();
  void runReader();
  DirectoryPreparer::Result read(AheadNode& node, DirectoryPreparer& preparer,
                                 DescriptorCache::Hold& hold);
  AheadNode::State readCounted(AheadNode& node, DirectoryPreparer& preparer,
                               DescriptorCache::Hold& hold, std::atomic<std::uint64_t>& reads,
                               DirectoryPreparer::Result& result);
  void readOnWalk(AheadNode& node);
  void awaitReadersWhenFirst();
  void awaitBriefly(const AheadNode& node);

  const ReadAheadLimits limits_;
  const std::vector<WildcardPattern> wildcards_;
  // The walk's own, written at its steps: on a cache line apart from what the readers read.
  alignas(64) std::uint64_t readsAtLastLook_ = 0;
  std::uint64_t entriesSinceLook_ = 0;
  std::uint64_t serials_ = 0;  // given to the directories the walk enters
  AheadNode* root_ = nullptr;
  // Written as directories are read, on a cache line apart from what the walk reads at every
  // step: sharing one would cost the walk a miss each time.
  alignas(64) std::atomic<std::uint64_t> readerReads_{0};
  std::atomic<std::uint64_t> walkReads_{0};
  std::atomic<std::uint64_t> entryLookups_{0};
  std::atomic<unsigned> slowReads_{0};  // since the walk last looked
  // Read by the readers as they go, written once: apart from the counters.
  alignas(64) std::atomic<bool> stopping_{false};
  std::atomic<bool> readsWereSlow_{false};  // from then on each read is judged (readWaited)
  alignas(64) DescriptorCache cache_;
  DirectoryPreparer walkPreparer_;  // for the directories the walk reads itself
  std::unique_ptr<WalkOrderScheduler> scheduler_;
  std::vector<pthread_t> readers_;  // the walk's own
};

}  // namespace vtq
