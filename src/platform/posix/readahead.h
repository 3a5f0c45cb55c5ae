// Reading directories ahead of a depth-first walk: reader threads take directories from the
// ordered scheduler, open them through the descriptor cache and prepare them with their own
// directory reader; the walk steps through the same tree and takes over each directory's
// searches when it gets there. The walk sees exactly what it would have read itself; only the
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
  // A directory read that takes this long while the thread's reads went to the disk waited on
  // the disk; after a few of them the readers grow, so that the disk has more requests to serve
  // at once. A read slowed by a busy machine alone, with the tree in the cache, does not count.
  std::chrono::microseconds slowRead{1000};
  bool slowMeansDisk = true;              // false: every slow read counts (for tests)
  std::size_t openDirectories = 16;       // descriptors the readers and the walk may hold at once
  std::size_t aheadDirectories = 4096;    // directories read, or being read, not yet entered
  std::size_t aheadEntries = 256 * 1024;  // entries those directories hand to the walk
  bool walkHelps = true;  // a waiting walk reads the next directory itself: there are fewer
                          // processors than threads, so waiting would leave one unused
};

// Limits for this process: `readers` threads when not negative, else one per processor the
// process may run on (at most 12), growing up to 32 while reading waits on the disk;
// descriptors from RLIMIT_NOFILE less those already open. No readers when there are too few
// descriptors to spare.
ReadAheadLimits readAheadLimitsForProcess(int readers);

class ReadAhead {
 public:
  // What entering a subdirectory came to.
  enum class Entry {
    kEntered,   // the walk is in the subdirectory now
    kFailed,    // it cannot be entered, as the walk's own attempt would have found
    kNotAhead,  // the readers have not got it: end the read-ahead and enter it directly
  };

  // Directories read so far, by whom, and the lookups made on entries.
  struct Counters {
    std::uint64_t readerReads = 0;  // prepared by reader threads
    std::uint64_t walkReads = 0;    // read on the walk's own thread
    std::uint64_t entryLookups = 0;
  };

  // Starts at the directory open at `rootFd` (taken over), which lies on `rootDevice`: reads it
  // at once on the caller's thread, then starts the readers on the tree below. Every directory
  // is searched for `patterns` (mask 0, in this order) and for "*.*" (mask kDirectory).
  ReadAhead(int rootFd, dev_t rootDevice, std::vector<std::string> patterns,
            const ReadAheadLimits& limits);
  // Stops every reader at once, joins it and closes every descriptor.
  ~ReadAhead();
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // Enters the subdirectory `name` of the walk's current directory, waiting for it to be read
  // (or reading it on the caller's thread when no reader has started it). On kEntered,
  // `child` tells which directory the walk is in now.
  Entry enter(std::string_view name, ReadAheadChild& child);
  // Steps back to the parent. False at the directory the read-ahead started in.
  bool leave();
  // The search of the walk's current directory for `pattern` with `mask`: true when an entry
  // was found, as the host's findFirst. Nothing when that search was not prepared, or was
  // taken there before.
  std::optional<bool> find(std::string_view pattern, std::uint8_t mask, FindRecord& record);
  // Takes back the storage of a search of the walk's current directory that has come to its
  // end (`pending` is left empty), so that it is freed with the directory.
  void giveBack(std::vector<FoundEntry>& pending);
  // Levels the walk has entered below the start directory.
  std::size_t depth() const;

  Counters counters() const;

 private:
  void startReaders(std::size_t count);
  static void* startReader(void* readAhead);
  void growWhenReadingWaits();
  void runReader();
  DirectoryPreparer::Result read(AheadNode& node, DirectoryPreparer& preparer,
                                 DescriptorCache::Hold& hold);
  AheadNode::State readCounted(AheadNode& node, DirectoryPreparer& preparer,
                               DescriptorCache::Hold& hold, std::atomic<std::uint64_t>& reads,
                               DirectoryPreparer::Result& result);
  void readOnWalk(AheadNode& node);
  void awaitBriefly(const AheadNode& node);
  std::size_t filePass(std::string_view pattern, const AheadNode& here);

  const ReadAheadLimits limits_;
  const std::vector<std::string> patterns_;
  const std::vector<WildcardPattern> wildcards_;
  // The walk's own, written at its steps: on a cache line apart from what the readers read.
  alignas(64) std::uint64_t readsAtLastLook_ = 0;
  std::uint64_t entriesSinceLook_ = 0;
  std::size_t nextPass_ = 0;  // the file pass the walk most likely asks for next
  // Written as directories are read, on a cache line apart from what the walk reads at every
  // step: sharing one would cost the walk a miss each time.
  alignas(64) std::atomic<std::uint64_t> readerReads_{0};
  std::atomic<std::uint64_t> walkReads_{0};
  std::atomic<std::uint64_t> entryLookups_{0};
  std::atomic<unsigned> slowReads_{0};  // since the walk last looked
  // Read by the readers as they go, written once: apart from the counters.
  alignas(64) std::atomic<bool> stopping_{false};
  alignas(64) DescriptorCache cache_;
  DirectoryPreparer walkPreparer_;  // for the directories the walk reads itself
  std::unique_ptr<WalkOrderScheduler> scheduler_;
  std::vector<pthread_t> readers_;  // the walk's own
};

}  // namespace vtq
