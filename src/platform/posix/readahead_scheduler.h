// The ordered scheduler of a read-ahead: it owns the tree of directories from the start
// directory down to those being read, the walk's place in it, and which directory is handed to
// a reader next (always the earliest in the walk's depth-first order not yet handed out, while
// the budget of directories and entries read ahead allows). Its own lock guards all of that;
// descriptors are the cache's, the reading is the readers'.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/posix/readahead_descriptors.h"
#include "platform/posix/readahead_node.h"
#include "platform/posix/readahead_queue.h"
#include "platform/posix/readahead_reader.h"

namespace vtq {

class WalkOrderScheduler {
 public:
  struct Limits {
    std::size_t aheadDirectories = 4096;    // read, or being read, and not yet entered
    std::size_t aheadEntries = 256 * 1024;  // entries those directories hand to the walk
  };

  enum class Arrival { kEntered, kFailed, kNotAhead };

  // The walk stands in `root`, read already (kReady); descriptors of discarded directories are
  // released to `cache`.
  WalkOrderScheduler(std::shared_ptr<AheadNode> root, DescriptorCache& cache, Limits limits);
  ~WalkOrderScheduler();  // takes the tree apart without recursion
  WalkOrderScheduler(const WalkOrderScheduler&) = delete;
  WalkOrderScheduler& operator=(const WalkOrderScheduler&) = delete;

  // --- Readers ---

  // The earliest directory not yet handed out, waiting while there is none or the budget is
  // spent. nullptr once stopped.
  std::shared_ptr<AheadNode> take();
  // Records what reading `node` came to and lets the walk and the readers go on.
  void finish(AheadNode& node, AheadNode::State result);

  // A directory handed to a reader, with what reading it came to.
  struct Handover {
    std::shared_ptr<AheadNode> node;
    AheadNode::State state = AheadNode::State::kReading;
  };
  // What a reader does for the walk while it comes by for work, once it holds no lock: the
  // walk's thread is the one all the others wait for, so it hands over what can wait.
  struct Chores {
    std::vector<std::shared_ptr<AheadNode>> dead;  // directories the walk has left, to free
    // Directories the walk has given up, whose descriptors the reader lets the cache go of.
    std::vector<std::shared_ptr<CachedDirectory>> released;
  };
  // Room every reader's `Chores::released` must have, so that handing it over never allocates.
  static constexpr std::size_t kReleasesHandedOver = 512;
  // Finishes every directory of `batch` with its state, then fills it again: one directory as
  // take() gives it, and up to `most` while no other reader is waiting for work, so that a
  // busy reader takes its lock once for several. Empty once stopped. `batch` must have room
  // for `most`. Hands the reader its chores too (`chores` empty before; its `released` with
  // kReleasesHandedOver of room).
  void exchange(std::vector<Handover>& batch, std::size_t most, Chores& chores);
  // From now on the walk leaves releasing descriptors to the readers, as long as they keep up.
  void handReleasesToReaders();

  // --- The walk ---

  // The subdirectory `name` of the walk's directory, the ones before it passed by; nullptr when
  // it is not one the walk enters. `mine` when no reader had it: the caller reads it. When it
  // is read already the walk steps into it at once, and `arrived` tells what arrive would.
  // The node stays the walk's until it leaves it or passes it by (only its steps drop nodes),
  // so it comes without a share of ownership, which would cost the walk two atomic updates of a
  // line the readers wrote.
  AheadNode* locate(std::string_view name, bool& mine, std::optional<Arrival>& arrived);
  // Waits until `child` is read; meanwhile, when the caller would `help`, hands it a directory
  // to read (nullptr once `child` is read).
  std::shared_ptr<AheadNode> waitFor(AheadNode& child, bool help = true);
  // Steps into `child`, read now.
  Arrival arrive(AheadNode& child);
  // Steps back to the parent. False at the start directory. Takes no lock: what leaving frees
  // is done at the walk's next step under the lock it takes then.
  bool leave();
  // Where the walk is; only the walk's thread moves it.
  AheadNode& current() const { return *current_; }

  // Every waiting and later take returns nullptr.
  void stop();

  // --- Tests ---

  // Waits until each of `readers` waits for work or has ended, that is until the readers have
  // read all that the budget lets them read ahead of the walk: what they prepared is then known
  // whatever the timing.
  void awaitReaders(std::size_t readers);
  // A reader takes no more work; counted only for awaitReaders.
  void readerEnded();

 private:
  // The lock as the walk takes it: readers let the walk go first, as every reader's work
  // waits for the walk in the end and the walk waits for no one's but the holder's.
  std::unique_lock<std::mutex> lockForWalk();
  // The lock as a reader takes it, after the walk while it waits for it.
  std::unique_lock<std::mutex> lockForReader();
  std::shared_ptr<CachedDirectory> finishLocked(AheadNode& node, AheadNode::State result);
  Arrival arriveLocked(AheadNode& child);
  std::shared_ptr<AheadNode> next();
  bool workAvailable() const;
  void wakeReaders();
  // A reader's wait for work or budget, with the lock held.
  void awaitWork(std::unique_lock<std::mutex>& lock);
  std::shared_ptr<AheadNode> schedule(AheadNode& parent);
  void requeue(AheadNode& parent);
  void skipTo(AheadNode& parent, std::size_t slot);
  void discard(AheadNode& node);
  void dropFront(AheadNode& parent);
  void leftBudget(AheadNode& node);
  void releaseDescriptor(AheadNode& node);
  void closeReleased(std::unique_lock<std::mutex>& lock);
  void applyLeaves();

  DescriptorCache& cache_;
  const Limits limits_;
  std::mutex mutex_;
  // The walk waits for the lock; on a cache line of its own, as the readers look at it.
  alignas(64) std::atomic<bool> walkWants_{false};
  // Where the walk is, which it reads at every step without the lock: apart from what the
  // readers write.
  alignas(64) AheadNode* current_ = nullptr;
  // The walk's own: the directories it has left since its last step under the lock, the lowest
  // and how many (each the parent of the one before).
  AheadNode* lowestLeft_ = nullptr;
  std::size_t pendingLeaves_ = 0;
  std::condition_variable workChanged_;  // idle readers wait here for work and budget
  std::condition_variable nodeReady_;    // the walk waits here for the directory it enters
  std::shared_ptr<AheadNode> root_;
  WalkOrderQueue queue_;          // nodes with children not yet handed out
  std::size_t ahead_ = 0;         // nodes handed out and not yet entered
  std::size_t aheadEntries_ = 0;  // their entries
  unsigned idleReaders_ = 0;
  bool walkWaiting_ = false;
  bool walkAwaitsReaders_ = false;  // in awaitReaders
  unsigned endedReaders_ = 0;
  bool budgetSpent_ = false;  // readers went idle with work left: the walk is behind
  bool stopping_ = false;
  std::vector<int> closing_;  // descriptors released under the lock, closed once it is given back
  // Directories given up under the lock, whose descriptors the cache lets go of once it is given
  // back, so that the readers are not held up by the cache's lock meanwhile. The walk's own:
  // only its steps give directories up.
  std::vector<std::shared_ptr<CachedDirectory>> releasing_;
  // Directories the walk has given up for a reader to release (at most kReleasesHandedOver);
  // with no readers to hand them to, the walk releases them itself.
  std::vector<std::shared_ptr<CachedDirectory>> toRelease_;
  bool handReleases_ = false;
  // Directories the walk has left, freed by a reader: the memory of a directory was taken by the
  // reader that read it, and giving it back from the walk's thread costs the walk that
  // allocator's lock.
  std::vector<std::shared_ptr<AheadNode>> disposal_;
};

}  // namespace vtq
