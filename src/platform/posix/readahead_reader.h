// The directory reader of a read-ahead: one per thread, it owns that thread's tools (the buffer
// of the host's batched reads, the cache of mount points) and turns one open directory into
// what every search the walk makes there returns.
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

// What the walk's searches of one directory return, each in FindRecord::pending order.
struct PreparedDirectory {
  std::vector<std::vector<FoundEntry>> matches;  // per pattern, with mask 0
  std::vector<FoundEntry> directories;           // "*.*" with kDirectory
  std::vector<ReadAheadChild> children;          // those the walk enters, in find order
  std::size_t entries = 0;                       // of all these
};

class DirectoryPreparer {
 public:
  enum class Result {
    kReady,     // `prepared` holds every search
    kFailed,    // the directory cannot be entered, as the walk's own attempt would find
    kShortage,  // a shortage of this moment (descriptors, memory) or a stop: left to the walk
    kNoMemory,  // an allocation failed: left to the walk, and this reader should stop
  };

  // The specs of the walk's file passes, compiled.
  explicit DirectoryPreparer(const std::vector<WildcardPattern>& patterns);

  // Opens the subdirectory `name` of `parentFd`; on kReady `fd` is left open for its children
  // (closed and -1 when it has none).
  Result prepareChild(int parentFd, const char* name, dev_t device, const std::atomic<bool>& stop,
                      PreparedDirectory& prepared, int& fd);
  // Prepares the directory open at `fd` on `device`. Nothing is thrown: a failed allocation
  // comes back as kNoMemory.
  Result prepare(int fd, dev_t device, const std::atomic<bool>& stop, PreparedDirectory& prepared);

  std::uint64_t directoryReads() const { return directoryReads_; }
  std::uint64_t entryLookups() const { return inspector_.counters().lookups; }

 private:
  void finishPrepared(PreparedDirectory& prepared);
  bool inspectEntries(int fd, dev_t device, const std::atomic<bool>& stop,
                      PreparedDirectory& prepared);
  void inspectEntry(int fd, dev_t device, const DirectoryListing::Item& item,
                    PreparedDirectory& prepared);

  const std::vector<WildcardPattern>& patterns_;
  const WildcardPattern anyName_;
  DirectoryReader reader_;
  DirectoryListing listing_;
  EntryInspector inspector_;
  std::uint64_t directoryReads_ = 0;
};

}  // namespace vtq
