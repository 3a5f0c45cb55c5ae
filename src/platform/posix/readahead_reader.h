// The directory reader of a read-ahead: one per thread, it owns that thread's tools (the buffer
// of the host's batched reads, the cache of mount points) and turns one open directory into
// the listing the walk asks for there, and the subdirectories it will enter.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "dos/wildcard.h"
#include "platform/platform.h"
#include "platform/posix/entries.h"
#include "platform/posix/listing.h"

namespace vtq {

// A subdirectory the walk will enter: its stored name and the identity its lookup found.
struct ReadAheadChild {
  std::string name;
  dev_t device = 0;
  ino_t inode = 0;
};

// What the walk's listing of one directory returns, and which of its entries it enters.
struct PreparedDirectory {
  FoundEntries entries;                  // as listDirectory returns them, in find order
  std::vector<ReadAheadChild> children;  // those the walk enters, in find order
  std::size_t size = 0;                  // of both, counted against the budget
};

class DirectoryPreparer {
 public:
  enum class Result {
    kReady,     // `prepared` holds the listing
    kFailed,    // the directory cannot be entered as listed: the walk's own attempt tells why
    kShortage,  // a shortage of this moment (descriptors, memory) or a stop: left to the walk
    kNoMemory,  // an allocation failed: left to the walk, and this reader should stop
  };

  // The patterns of the walk's listings.
  explicit DirectoryPreparer(const std::vector<WildcardPattern>& patterns);

  // Opens the subdirectory `name` of `parentFd`, which must still be the directory `device` and
  // `inode` the parent's listing showed; on kReady `fd` is left open for its children (closed
  // and -1 when it has none).
  Result prepareChild(int parentFd, const char* name, dev_t device, ino_t inode,
                      const std::atomic<bool>& stop, PreparedDirectory& prepared, int& fd);
  // Prepares the directory open at `fd` on `device`. Nothing is thrown: a failed allocation
  // comes back as kNoMemory.
  Result prepare(int fd, dev_t device, const std::atomic<bool>& stop, PreparedDirectory& prepared);

  std::uint64_t directoryReads() const { return directoryReads_; }
  std::uint64_t entryLookups() const { return inspector_.counters().lookups; }

 private:
  bool inspectEntries(int fd, dev_t device, const std::atomic<bool>& stop,
                      PreparedDirectory& prepared);

  const std::vector<WildcardPattern>& patterns_;
  DirectoryReader reader_;
  PosixListing listing_;
  EntryInspector inspector_;
  std::uint64_t directoryReads_ = 0;
};

}  // namespace vtq
