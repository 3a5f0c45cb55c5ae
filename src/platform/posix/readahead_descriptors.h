// The cache of open directory descriptors of a read-ahead: it owns the budget of descriptors the
// readers and the walk may hold at once, which of them are in use (pinned), and the order in
// which unused ones are closed to make room; a directory closed that way is opened again from
// its nearest open ancestor when it is needed. Its own lock guards all of that.
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vtq {

// A directory whose descriptor the cache may hold, owned by shared pointers: the cache holds a
// directory and its open ancestor while it opens one again. Its owner keeps a directory's
// ancestors alive while it is not released; the fields below `inode` belong to the cache.
struct CachedDirectory : std::enable_shared_from_this<CachedDirectory> {
  CachedDirectory() = default;
  CachedDirectory(const CachedDirectory&) = delete;
  CachedDirectory& operator=(const CachedDirectory&) = delete;
  ~CachedDirectory();  // closes a descriptor still held

  CachedDirectory* parent = nullptr;  // nullptr: the start directory, open until the end
  std::string name;                   // its name in the parent
  dev_t device = 0;                   // its identity, checked when it is opened again
  ino_t inode = 0;

  int fd = -1;
  int pins = 0;                      // users of fd; it is closed only when there are none
  bool released = false;             // no one will pin it again
  bool unused = false;               // fd is open and unpinned, listed for closing
  CachedDirectory* older = nullptr;  // neighbours in that list (no allocation, so that a
  CachedDirectory* newer = nullptr;  // shortage of memory cannot break the cache)
};

class DescriptorCache {
 public:
  // At most `budget` descriptors besides the start directory's.
  explicit DescriptorCache(std::size_t budget) : budget_(budget) {}
  DescriptorCache(const DescriptorCache&) = delete;
  DescriptorCache& operator=(const DescriptorCache&) = delete;

  // Holds `fd` for the start directory `root` (parent nullptr), pinned until the end.
  void addRoot(CachedDirectory& root, int fd);

  // The descriptor of `directory`, pinned until unpin; opened again from the nearest open
  // ancestor when it was closed. -1 when it was released, the cache stops, or the directory
  // found there now is another one.
  int pin(CachedDirectory& directory);
  void unpin(CachedDirectory& directory);

  // Makes room for one descriptor about to be opened, closing the least recently used unpinned
  // one or waiting for one to be unpinned. False when the cache stops.
  bool reserve();
  // Hands the reserved descriptor `fd`, now open for `directory`, to the cache (unpinned).
  // False when `directory` was released meanwhile: then `fd` is closed and the room given back.
  bool adopt(CachedDirectory& directory, int fd);

  // What a reader holds between the directories it reads: a pin of their parent and room for
  // one descriptor, so that siblings read one after another take the lock only for a child
  // that keeps its descriptor. At most two descriptors (the parent and the room).
  struct Hold {
    std::shared_ptr<CachedDirectory> parent;  // pinned; nullptr when nothing is held
    int parentFd = -1;
    bool reserved = false;
  };
  // Makes `hold` a pin of `parent` with room for one descriptor, letting go of what it held
  // for another parent, under one lock. False, with nothing held, when that cannot be had.
  bool holdFor(Hold& hold, CachedDirectory& parent);
  // adopt(directory, fd) with the room `hold` reserved, and room for the next directory taken
  // again while the lock is held (`hold.reserved` tells whether it was).
  bool adoptHeld(Hold& hold, CachedDirectory& directory, int fd);
  // Lets go of everything `hold` holds.
  void letGo(Hold& hold);

  // No one will pin `directory` again: its descriptor is closed when its last user unpins it,
  // or, when no one uses it, returned for the caller to close once it holds no lock (-1 when
  // there is none).
  int release(CachedDirectory& directory);
  // release() for each of `directories` under one lock, closing what it returns once the lock
  // is given back.
  void releaseAll(const std::vector<std::shared_ptr<CachedDirectory>>& directories);

  // Every waiting and later reserve and pin fails from now on.
  void stop();

  // Descriptors held or reserved now, less the start directory's.
  std::size_t inUse() const;

 private:
  int pinLocked(CachedDirectory& directory, std::unique_lock<std::mutex>& lock);
  int pinOpen(CachedDirectory& directory);
  // Reserves room for one descriptor, waiting while there is none. To make room it may take
  // over that of the least recently used directory: then `evicted` is that directory's
  // descriptor, which the caller closes once it has given the lock back and before it opens
  // one of its own (a close under the lock holds up every reader), so that no more than the
  // budget are ever open.
  bool reserveLocked(std::unique_lock<std::mutex>& lock, int& evicted);
  void giveBack();
  void listUnused(CachedDirectory& directory);
  void unlist(CachedDirectory& directory);
  void closeHeld(CachedDirectory& directory);
  void unpinLocked(CachedDirectory& directory);
  // Gives `fd` to `directory` unless it was released or opened meanwhile (then `fd` is closed
  // and its reservation given back); with the lock held.
  bool adoptLocked(CachedDirectory& directory, int fd);
  int releaseLocked(CachedDirectory& directory);

  const std::size_t budget_;
  mutable std::mutex mutex_;
  std::condition_variable freed_;
  CachedDirectory* oldest_ = nullptr;  // open and unpinned, least recently used first
  CachedDirectory* newest_ = nullptr;
  std::size_t inUse_ = 0;
  unsigned waiters_ = 0;
  bool stopping_ = false;
};

}  // namespace vtq
