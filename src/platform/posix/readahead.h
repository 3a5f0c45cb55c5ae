// Reading directories ahead of a depth-first walk: reader threads open, list and inspect the
// directories the walk is going to enter, earliest in the walk's order first, and hand each one
// over when the walk gets there. The walk sees exactly what it would have read itself; only the
// waiting goes away, since the kernel can read several directories at once.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "platform/wildcard.h"

namespace vtq {

// The name reader threads carry where the host names threads.
inline constexpr char kReaderName[] = "vtq-reader";

// A subdirectory the walk will enter: its stored name and the identity its lookup found.
struct ReadAheadChild {
  std::string name;
  dev_t device = 0;
  ino_t inode = 0;
};

// How far the readers may run ahead of the walk.
struct ReadAheadLimits {
  unsigned readers = 1;                   // threads besides the walk's own
  std::size_t openDirectories = 16;       // descriptors the readers and the walk may hold at once
  std::size_t aheadDirectories = 4096;    // directories read, or being read, not yet entered
  std::size_t aheadEntries = 256 * 1024;  // entries those directories hand to the walk
};

// Limits for this process: `readers` threads when not negative, else one per processor the
// process may run on (at most 8); descriptors from RLIMIT_NOFILE less those already open. No
// readers when there are too few descriptors to spare.
ReadAheadLimits readAheadLimitsForProcess(int readers);

class ReadAhead {
 public:
  // What entering a subdirectory came to.
  enum class Entry {
    kEntered,   // the walk is in the subdirectory now
    kFailed,    // it cannot be entered, as the walk's own attempt would have found
    kNotAhead,  // the readers have not got it: end the read-ahead and enter it directly
  };

  // Host calls the readers made, for the host's own counters.
  struct Counters {
    std::uint64_t directoryReads = 0;
    std::uint64_t entryLookups = 0;
  };

  // Starts reading below the directory open at `rootFd` (taken over), which lies on
  // `rootDevice`; the walk will enter its subdirectories `children` in this order and search
  // every directory below for `patterns` (mask 0) and for "*.*" (mask kDirectory).
  ReadAhead(int rootFd, dev_t rootDevice, std::vector<ReadAheadChild> children,
            std::vector<std::string> patterns, const ReadAheadLimits& limits);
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
  // The search of the walk's current directory (below the start) for `pattern` with `mask`:
  // true when an entry was found, as the host's findFirst. Nothing when the readers did not
  // prepare that search, or it was made there before.
  std::optional<bool> find(std::string_view pattern, std::uint8_t mask, FindRecord& record);
  // Levels the walk has entered below the start directory.
  std::size_t depth() const;

  Counters counters() const;

 private:
  struct Node;
  struct Tools;
  struct Job;

  void acquire(std::unique_lock<std::mutex>& lock);
  void runReader();
  bool takeJob(std::unique_lock<std::mutex>& lock, Job& job);
  bool nextJob(Job& job);
  bool workAvailable() const;
  void wakeReader();
  void descriptorFreed();
  bool prepareJob(std::unique_lock<std::mutex>& lock, Job& job);
  void readNode(Job& job, Tools& tools);
  bool inspectEntries(Node& node, int fd, Tools& tools);
  void publish(Job& job);
  std::shared_ptr<Node> schedule(Node& parent);
  void skipTo(Node& parent, std::size_t slot);
  void discard(Node& node);
  void purgeQueue();
  int pin(std::unique_lock<std::mutex>& lock, Node& node);
  void unpin(Node& node);
  bool reserveDescriptor(std::unique_lock<std::mutex>& lock);
  void releaseDescriptor(Node& node);

  const ReadAheadLimits limits_;
  const std::vector<std::string> patterns_;
  const std::vector<WildcardPattern> wildcards_;
  const WildcardPattern anyName_;

  mutable std::mutex mutex_;
  std::condition_variable workChanged_;      // idle readers wait here for work and budget
  std::condition_variable descriptorFreed_;  // readers and the walk wait here for a descriptor
  std::condition_variable nodeReady_;        // the walk waits here for the directory it enters
  unsigned idleReaders_ = 0;
  unsigned descriptorWaiters_ = 0;
  bool walkWaiting_ = false;
  bool budgetSpent_ = false;  // readers went idle with work left: the walk is behind
  std::shared_ptr<Node> root_;
  Node* current_ = nullptr;          // where the walk is; only the walk's thread moves it
  std::vector<Node*> queue_;         // nodes with children not yet handed out; earliest on top
  bool queueStale_ = false;          // a queued node was discarded
  std::list<Node*> unpinnedOpen_;    // nodes whose descriptors may be closed, least recent first
  std::size_t openDescriptors_ = 0;  // held or reserved by readers and the walk (not the root's)
  std::size_t ahead_ = 0;            // nodes handed out and not yet entered
  std::size_t aheadEntries_ = 0;     // their entries
  std::atomic<bool> stopping_{false};
  std::atomic<std::uint64_t> directoryReads_{0};
  std::atomic<std::uint64_t> entryLookups_{0};
  std::unique_ptr<Tools> walkTools_;  // for the directories the walk reads itself
  std::vector<std::thread> readers_;
};

}  // namespace vtq
