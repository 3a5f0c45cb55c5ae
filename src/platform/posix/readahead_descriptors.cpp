#include "platform/posix/readahead_descriptors.h"

#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/directories.h"
#include "platform/posix/readahead_lock.h"

namespace vtq {

CachedDirectory::~CachedDirectory() {
  if (fd >= 0) {
    close(fd);
  }
}

void DescriptorCache::addRoot(CachedDirectory& root, int fd) {
  const std::unique_lock<std::mutex> lock = lockBriefly(mutex_);
  root.fd = fd;
  root.pins = 1;  // never closed before the end
}

int DescriptorCache::pin(CachedDirectory& directory) {
  std::unique_lock<std::mutex> lock = lockBriefly(mutex_);
  return pinLocked(directory, lock);
}

namespace {

// Closes the descriptor a reservation took over, if any, once the lock is given back.
void closeEvicted(int& evicted) {
  if (evicted >= 0) {
    close(evicted);
    evicted = -1;
  }
}

}  // namespace

int DescriptorCache::pinLocked(CachedDirectory& directory, std::unique_lock<std::mutex>& lock) {
  for (;;) {
    if (directory.released || stopping_) {
      return -1;
    }
    if (directory.fd >= 0) {
      return pinOpen(directory);
    }
    // The topmost closed level below the nearest open ancestor (the start always is open).
    CachedDirectory* next = &directory;
    while (next->parent->fd < 0) {
      next = next->parent;
    }
    CachedDirectory& open = *next->parent;
    const std::shared_ptr<CachedDirectory> holdNext = next->shared_from_this();
    const std::shared_ptr<CachedDirectory> holdOpen = open.shared_from_this();
    const int parentFd = pinOpen(open);
    int evicted = -1;
    if (!reserveLocked(lock, evicted)) {
      unpinLocked(open);
      return -1;
    }
    lock.unlock();
    closeEvicted(evicted);
    int error = 0;
    int fd = openDirectory(parentFd, next->name.c_str(), error);
    struct stat status;
    if (fd >= 0 &&
        (fstat(fd, &status) != 0 || !isListedDirectory(fd, status, next->device, next->inode))) {
      close(fd);  // not the directory that was listed there: the walk goes its own way
      fd = -1;
    }
    acquire(lock);
    unpinLocked(open);
    if (fd < 0 || next->fd >= 0 || next->released) {
      if (fd >= 0) {
        close(fd);
      }
      giveBack();
      if (fd < 0) {
        return -1;
      }
      continue;  // another thread opened it meanwhile, or it is gone
    }
    next->fd = fd;
    listUnused(*next);
  }
}

int DescriptorCache::pinOpen(CachedDirectory& directory) {
  unlist(directory);
  ++directory.pins;
  return directory.fd;
}

bool DescriptorCache::holdFor(Hold& hold, CachedDirectory& parent) {
  std::shared_ptr<CachedDirectory> previous;  // let go once the lock is given back
  std::unique_lock<std::mutex> lock = lockBriefly(mutex_);
  if (hold.parent.get() != &parent) {
    if (hold.parent != nullptr) {
      unpinLocked(*hold.parent);
      previous = std::move(hold.parent);
      hold.parent = nullptr;
      hold.parentFd = -1;
    }
    if (hold.reserved) {
      giveBack();  // reopening the parent may need room first
      hold.reserved = false;
    }
    hold.parentFd = pinLocked(parent, lock);
    if (hold.parentFd < 0) {
      return false;
    }
    hold.parent = parent.shared_from_this();
  }
  int evicted = -1;
  if (!hold.reserved) {
    hold.reserved = reserveLocked(lock, evicted);
  }
  lock.unlock();
  closeEvicted(evicted);
  return hold.reserved;
}

bool DescriptorCache::adoptHeld(Hold& hold, CachedDirectory& directory, int fd) {
  std::unique_lock<std::mutex> lock = lockBriefly(mutex_);
  hold.reserved = false;  // adopting takes the room, or gives it back
  const bool adopted = adoptLocked(directory, fd);
  // Only when room is free at once: making room would close a descriptor that may be needed
  // sooner, and waiting would hold the pin for nothing.
  if (!stopping_ && inUse_ < budget_) {
    int evicted = -1;  // stays so: there is room
    hold.reserved = reserveLocked(lock, evicted);
  }
  return adopted;
}

void DescriptorCache::letGo(Hold& hold) {
  if (hold.parent == nullptr && !hold.reserved) {
    return;
  }
  const std::shared_ptr<CachedDirectory> parent = std::move(hold.parent);  // after the lock
  hold.parent = nullptr;
  hold.parentFd = -1;
  const std::unique_lock<std::mutex> lock = lockBriefly(mutex_);
  if (parent != nullptr) {
    unpinLocked(*parent);
  }
  if (hold.reserved) {
    giveBack();
    hold.reserved = false;
  }
}

void DescriptorCache::unpin(CachedDirectory& directory) {
  const std::unique_lock<std::mutex> lock = lockBriefly(mutex_);
  unpinLocked(directory);
}

void DescriptorCache::unpinLocked(CachedDirectory& directory) {
  if (--directory.pins > 0) {
    return;
  }
  if (directory.released) {
    closeHeld(directory);
    return;
  }
  listUnused(directory);
  if (waiters_ > 0) {
    freed_.notify_all();
  }
}

bool DescriptorCache::reserve() {
  std::unique_lock<std::mutex> lock = lockBriefly(mutex_);
  int evicted = -1;
  const bool reserved = reserveLocked(lock, evicted);
  lock.unlock();
  closeEvicted(evicted);
  return reserved;
}

bool DescriptorCache::reserveLocked(std::unique_lock<std::mutex>& lock, int& evicted) {
  while (inUse_ >= budget_) {
    if (stopping_) {
      return false;
    }
    if (oldest_ != nullptr) {
      // Its room passes to this reservation as it stands, counted still.
      CachedDirectory& oldest = *oldest_;
      unlist(oldest);
      evicted = oldest.fd;
      oldest.fd = -1;
      return true;
    }
    ++waiters_;
    freed_.wait(lock);
    --waiters_;
  }
  if (stopping_) {
    return false;
  }
  ++inUse_;
  return true;
}

bool DescriptorCache::adopt(CachedDirectory& directory, int fd) {
  const std::unique_lock<std::mutex> lock = lockBriefly(mutex_);
  return adoptLocked(directory, fd);
}

bool DescriptorCache::adoptLocked(CachedDirectory& directory, int fd) {
  if (directory.released || directory.fd >= 0) {
    close(fd);
    giveBack();
    return false;
  }
  directory.fd = fd;
  listUnused(directory);
  return true;
}

void DescriptorCache::giveBack() {
  --inUse_;
  if (waiters_ > 0) {
    freed_.notify_all();
  }
}

int DescriptorCache::release(CachedDirectory& directory) {
  const std::unique_lock<std::mutex> lock = lockBriefly(mutex_);
  return releaseLocked(directory);
}

void DescriptorCache::releaseAll(const std::vector<std::shared_ptr<CachedDirectory>>& directories) {
  if (directories.empty()) {
    return;
  }
  constexpr std::size_t kBatch = 16;
  int closing[kBatch];
  std::size_t count = 0;
  std::size_t next = 0;
  while (next < directories.size()) {
    {
      const std::unique_lock<std::mutex> lock = lockBriefly(mutex_);
      for (; next < directories.size() && count < kBatch; ++next) {
        const int fd = releaseLocked(*directories[next]);
        if (fd >= 0) {
          closing[count++] = fd;
        }
      }
    }
    for (std::size_t i = 0; i < count; ++i) {
      close(closing[i]);
    }
    count = 0;
  }
}

int DescriptorCache::releaseLocked(CachedDirectory& directory) {
  directory.released = true;
  if (directory.pins > 0 || directory.parent == nullptr || directory.fd < 0) {
    return -1;
  }
  unlist(directory);
  const int fd = directory.fd;
  directory.fd = -1;
  giveBack();  // the room is free once the caller closes it, a moment later
  return fd;
}

void DescriptorCache::stop() {
  const std::unique_lock<std::mutex> lock = lockBriefly(mutex_);
  stopping_ = true;
  freed_.notify_all();
}

std::size_t DescriptorCache::inUse() const {
  const std::unique_lock<std::mutex> lock = lockBriefly(mutex_);
  return inUse_;
}

void DescriptorCache::listUnused(CachedDirectory& directory) {
  directory.older = newest_;
  directory.newer = nullptr;
  (newest_ != nullptr ? newest_->newer : oldest_) = &directory;
  newest_ = &directory;
  directory.unused = true;
}

void DescriptorCache::unlist(CachedDirectory& directory) {
  if (!directory.unused) {
    return;
  }
  (directory.older != nullptr ? directory.older->newer : oldest_) = directory.newer;
  (directory.newer != nullptr ? directory.newer->older : newest_) = directory.older;
  directory.older = directory.newer = nullptr;
  directory.unused = false;
}

// Closes the descriptor of an unpinned directory and gives its room back.
void DescriptorCache::closeHeld(CachedDirectory& directory) {
  if (directory.fd < 0) {
    return;
  }
  unlist(directory);
  close(directory.fd);
  directory.fd = -1;
  giveBack();
}

}  // namespace vtq
