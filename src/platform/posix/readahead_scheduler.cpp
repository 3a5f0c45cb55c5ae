#include "platform/posix/readahead_scheduler.h"

#include <unistd.h>

#include <utility>

#include "platform/posix/readahead_lock.h"

namespace vtq {
namespace {

// Frees the nodes below `top` from the bottom up, so that no destructor recurses however deep
// the tree. A node a reader still holds lives on without its children.
void dismantle(AheadNode& top) {
  AheadNode* at = &top;
  for (;;) {
    if (!at->window.empty()) {
      at = at->window.back().get();
      continue;
    }
    if (at == &top) {
      return;
    }
    AheadNode* parent = at->up();
    parent->window.pop_back();  // `at` has no children left
    at = parent;
  }
}

// The node after `node` in its parent's window, or nullptr.
AheadNode* nextSibling(const AheadNode& node) {
  const AheadNode* parent = node.up();
  const std::size_t position = node.index - parent->firstLive + 1;
  return position < parent->window.size() ? parent->window[position].get() : nullptr;
}

}  // namespace

WalkOrderScheduler::WalkOrderScheduler(std::shared_ptr<AheadNode> root, DescriptorCache& cache,
                                       Limits limits)
    : cache_(cache), limits_(limits), root_(std::move(root)) {
  current_ = root_.get();
  closing_.reserve(64);  // what one step of the walk releases, as a rule
  releasing_.reserve(64);
  try {
    toRelease_.reserve(kReleasesHandedOver);
  } catch (const std::bad_alloc&) {
    // The walk releases what it gives up itself.
  }
  root_->state = AheadNode::State::kReady;
  root_->entered = true;
  if (!root_->prepared.children.empty()) {
    queue_.push(*root_);
  }
}

WalkOrderScheduler::~WalkOrderScheduler() {
  dismantle(*root_);
  for (const int fd : closing_) {
    close(fd);
  }
}

std::shared_ptr<AheadNode> WalkOrderScheduler::take() {
  std::unique_lock<std::mutex> lock = lockForReader();
  for (;;) {
    if (stopping_) {
      return nullptr;
    }
    if (std::shared_ptr<AheadNode> node = next()) {
      return node;
    }
    budgetSpent_ = budgetSpent_ || !queue_.empty();
    awaitWork(lock);
  }
}

void WalkOrderScheduler::handReleasesToReaders() {
  const std::unique_lock<std::mutex> lock = lockBriefly(mutex_);
  handReleases_ = toRelease_.capacity() >= kReleasesHandedOver;
}

void WalkOrderScheduler::exchange(std::vector<Handover>& batch, std::size_t most, Chores& chores) {
  std::unique_lock<std::mutex> lock = lockForReader();
  chores.dead.swap(disposal_);  // the buffers go round between the walk and the readers
  if (!toRelease_.empty() && chores.released.capacity() >= kReleasesHandedOver) {
    chores.released.swap(toRelease_);
  }
  for (Handover& done : batch) {
    finishLocked(*done.node, done.state);  // lets go of its parent
  }
  batch.clear();
  while (most > 0) {
    if (stopping_) {
      return;
    }
    if (std::shared_ptr<AheadNode> node = next()) {
      batch.push_back({std::move(node), AheadNode::State::kReading});  // has room: no throw
      break;
    }
    budgetSpent_ = budgetSpent_ || !queue_.empty();
    awaitWork(lock);
  }
  while (batch.size() < most && idleReaders_ == 0) {
    std::shared_ptr<AheadNode> node = next();
    if (node == nullptr) {
      break;
    }
    batch.push_back({std::move(node), AheadNode::State::kReading});
  }
}

// Hands out the earliest child not yet handed out, when the budget allows one more.
std::shared_ptr<AheadNode> WalkOrderScheduler::next() {
  if (!workAvailable()) {
    return nullptr;
  }
  AheadNode& parent = queue_.top();
  std::shared_ptr<AheadNode> node = schedule(parent);
  requeue(parent);
  wakeReaders();  // wakes the next idle reader in turn while there is more to do
  return node;
}

bool WalkOrderScheduler::workAvailable() const {
  return !queue_.empty() && ahead_ < limits_.aheadDirectories &&
         aheadEntries_ < limits_.aheadEntries;
}

// With the budget spent, the readers sleep until the walk has taken a good part of what they
// read, then all go on together; waking one for every directory the walk takes would cost a
// switch of threads per directory.
void WalkOrderScheduler::wakeReaders() {
  if (idleReaders_ == 0 || !workAvailable()) {
    return;
  }
  if (!budgetSpent_) {
    workChanged_.notify_one();
  } else if (ahead_ <= limits_.aheadDirectories / 4 * 3 &&
             aheadEntries_ <= limits_.aheadEntries / 4 * 3) {
    budgetSpent_ = false;
    workChanged_.notify_all();
  }
}

// The node for the parent's next child, handed out now.
std::shared_ptr<AheadNode> WalkOrderScheduler::schedule(AheadNode& parent) {
  const std::size_t slot = parent.nextScheduled;
  std::shared_ptr<AheadNode> node;
  if (slot < parent.madeChildren.size()) {
    node = std::move(parent.madeChildren[slot]);
  } else {
    const ReadAheadChild& child = parent.prepared.children[slot];
    node = std::make_shared<AheadNode>();
    node->name = child.name;
    node->device = child.device;
    node->inode = child.inode;
  }
  attachChild(parent, *node, slot);
  node->holdParent = parent.shared_from_this();
  parent.window.push_back(node);
  parent.nextScheduled = slot + 1;
  ++ahead_;
  return node;
}

// Puts `parent` right in the queue after its next child to hand out moved on.
void WalkOrderScheduler::requeue(AheadNode& parent) {
  if (!parent.queued()) {
    return;
  }
  if (parent.nextScheduled < parent.prepared.children.size()) {
    queue_.moved(parent);
  } else {
    queue_.remove(parent);
  }
}

void WalkOrderScheduler::finish(AheadNode& node, AheadNode::State result) {
  std::shared_ptr<CachedDirectory> parent;  // let go once the lock is given back
  const std::unique_lock<std::mutex> lock = lockBriefly(mutex_);
  parent = finishLocked(node, result);
}

std::shared_ptr<CachedDirectory> WalkOrderScheduler::finishLocked(AheadNode& node,
                                                                  AheadNode::State result) {
  std::shared_ptr<CachedDirectory> parent = std::move(node.holdParent);
  const bool kept = !node.discarded && result == AheadNode::State::kReady;
  node.window.takeStorage(node.windowStorage);
  if (kept && !node.prepared.children.empty()) {
    try {
      queue_.push(node);
    } catch (const std::bad_alloc&) {
      result = AheadNode::State::kNotAhead;  // the walk reads it itself
    }
  }
  node.state = result;
  if (!node.discarded && result == AheadNode::State::kReady) {
    aheadEntries_ += node.prepared.size;
  }
  wakeReaders();
  if (walkWaiting_) {
    nodeReady_.notify_one();
  }
  return parent;
}

AheadNode* WalkOrderScheduler::locate(std::string_view name, bool& mine,
                                      std::optional<Arrival>& arrived) {
  std::unique_lock<std::mutex> lock = lockForWalk();
  applyLeaves();
  AheadNode& here = *current_;
  const std::vector<ReadAheadChild>& children = here.prepared.children;
  std::size_t slot = here.nextEntered;
  while (slot < children.size() && children[slot].name != name) {
    ++slot;
  }
  if (slot == children.size()) {
    closeReleased(lock);
    return nullptr;
  }
  skipTo(here, slot);
  mine = slot >= here.nextScheduled;
  AheadNode* child = nullptr;
  if (mine) {
    // No reader has started it: the walk reads it itself rather than wait for one.
    child = schedule(here).get();  // kept by the window
    requeue(here);
  } else {
    child = here.window.front().get();
  }
  here.nextEntered = slot + 1;
  if (!mine && child->state != AheadNode::State::kReading) {
    arrived = arriveLocked(*child);  // read already: no second look needed
  }
  closeReleased(lock);
  return child;
}

std::shared_ptr<AheadNode> WalkOrderScheduler::waitFor(AheadNode& child, bool help) {
  std::unique_lock<std::mutex> lock = lockForWalk();
  while (child.state == AheadNode::State::kReading) {
    // Rather than sleep while a reader finishes the directory, the walk reads the next one
    // itself, which matters when there are fewer processors than threads.
    if (help) {
      if (std::shared_ptr<AheadNode> job = next()) {
        return job;
      }
    }
    walkWaiting_ = true;
    nodeReady_.wait(lock);
    walkWaiting_ = false;
  }
  return nullptr;
}

WalkOrderScheduler::Arrival WalkOrderScheduler::arrive(AheadNode& child) {
  std::unique_lock<std::mutex> lock = lockForWalk();
  applyLeaves();
  const Arrival arrival = arriveLocked(child);
  closeReleased(lock);
  return arrival;
}

WalkOrderScheduler::Arrival WalkOrderScheduler::arriveLocked(AheadNode& child) {
  AheadNode& here = *current_;
  child.entered = true;
  --ahead_;
  if (child.state == AheadNode::State::kReady) {
    aheadEntries_ -= child.prepared.size;
  }
  wakeReaders();
  switch (child.state) {
    case AheadNode::State::kReady:
      current_ = &child;
      return Arrival::kEntered;
    case AheadNode::State::kFailed:
      discard(child);
      dropFront(here);
      return Arrival::kFailed;
    default:
      return Arrival::kNotAhead;
  }
}

bool WalkOrderScheduler::leave() {
  if (current_ == root_.get()) {
    return false;
  }
  if (pendingLeaves_ == 0) {
    lowestLeft_ = current_;
  }
  ++pendingLeaves_;
  current_ = current_->up();
  return true;
}

// Gives up the directories the walk has left since its last step under the lock, lowest first.
void WalkOrderScheduler::applyLeaves() {
  AheadNode* left = lowestLeft_;
  for (; pendingLeaves_ > 0; --pendingLeaves_) {
    AheadNode& parent = *left->up();
    try {
      disposal_.push_back(parent.window.front());
    } catch (const std::bad_alloc&) {
      // Freed here, then.
    }
    discard(*left);
    dropFront(parent);
    left = &parent;
  }
  lowestLeft_ = nullptr;
}

std::unique_lock<std::mutex> WalkOrderScheduler::lockForWalk() {
  walkWants_.store(true, std::memory_order_relaxed);
  std::unique_lock<std::mutex> lock = lockBriefly(mutex_);
  walkWants_.store(false, std::memory_order_relaxed);
  return lock;
}

std::unique_lock<std::mutex> WalkOrderScheduler::lockForReader() {
  constexpr int kMostSpins = 4000;  // a few of the walk's steps, should it hold on to its turn
  for (int i = 0; i < kMostSpins && walkWants_.load(std::memory_order_relaxed); ++i) {
    relaxProcessor();
  }
  return lockBriefly(mutex_);
}

void WalkOrderScheduler::awaitWork(std::unique_lock<std::mutex>& lock) {
  ++idleReaders_;
  if (walkAwaitsReaders_) {
    nodeReady_.notify_one();
  }
  workChanged_.wait(lock);
  --idleReaders_;
}

void WalkOrderScheduler::readerEnded() {
  const std::unique_lock<std::mutex> lock = lockBriefly(mutex_);
  ++endedReaders_;
  if (walkAwaitsReaders_) {
    nodeReady_.notify_one();
  }
}

// Readers counted idle may have been woken for work they have not taken yet, so the work left
// is looked at too; with the budget spent they sleep until the walk goes on, and so does the
// walk.
void WalkOrderScheduler::awaitReaders(std::size_t readers) {
  {
    std::unique_lock<std::mutex> lock = lockForWalk();
    applyLeaves();  // what the walk has left is not read for it
    closeReleased(lock);
  }
  std::unique_lock<std::mutex> lock = lockForWalk();
  while (!stopping_ &&
         (idleReaders_ + endedReaders_ < readers || (workAvailable() && !budgetSpent_))) {
    if (workAvailable()) {
      workChanged_.notify_all();  // whoever was woken for it may not have taken it yet
    }
    walkAwaitsReaders_ = true;
    nodeReady_.wait(lock);
    walkAwaitsReaders_ = false;
  }
}

void WalkOrderScheduler::stop() {
  const std::unique_lock<std::mutex> lock = lockBriefly(mutex_);
  stopping_ = true;
  workChanged_.notify_all();
}

// Passes by the children of `parent` before `slot`: the walk does not enter them.
void WalkOrderScheduler::skipTo(AheadNode& parent, std::size_t slot) {
  while (parent.firstLive < slot && !parent.window.empty()) {
    discard(*parent.window.front());
    dropFront(parent);
  }
  if (parent.firstLive < slot) {
    parent.firstLive = slot;
    if (parent.nextScheduled < slot) {
      parent.nextScheduled = slot;
      requeue(parent);
    }
  }
}

// Gives up `node` and everything below it: their results are dropped and their descriptors
// closed as soon as no reader uses them. Visits the subtree without a stack of its own.
void WalkOrderScheduler::discard(AheadNode& node) {
  AheadNode* at = &node;
  while (at != nullptr) {
    const bool fresh = !at->discarded;
    if (fresh) {
      at->discarded = true;
      leftBudget(*at);
      if (at->queued()) {
        queue_.remove(*at);
      }
      releaseDescriptor(*at);
    }
    if (fresh && !at->window.empty()) {
      at = at->window.front().get();
      continue;
    }
    // Up to the first ancestor with a later sibling, never above `node`.
    while (at != &node && nextSibling(*at) == nullptr) {
      at = at->up();
    }
    at = at == &node ? nullptr : nextSibling(*at);
  }
  wakeReaders();  // the budget has room again
}

// Lets the cache go of the node's descriptor; a system call is made only once the lock is given
// back, so that the readers are not held up by it.
void WalkOrderScheduler::releaseDescriptor(AheadNode& node) {
  if (node.state == AheadNode::State::kReady && node.prepared.children.empty()) {
    return;  // its reader closed it, and no one opens a directory without children again
  }
  try {
    releasing_.push_back(node.shared_from_this());
    return;
  } catch (const std::bad_alloc&) {
    // Released under the lock, then.
  }
  const int fd = cache_.release(node);
  if (fd < 0) {
    return;
  }
  try {
    closing_.push_back(fd);
  } catch (const std::bad_alloc&) {
    close(fd);
  }
}

// Gives the lock back, then lets the cache go of what was given up under it and closes what
// that released.
void WalkOrderScheduler::closeReleased(std::unique_lock<std::mutex>& lock) {
  if (closing_.empty() && releasing_.empty()) {
    return;
  }
  constexpr std::size_t kBatch = 16;
  int batch[kBatch];
  std::size_t count = 0;
  while (!closing_.empty()) {
    if (count == kBatch) {
      close(closing_.back());  // more than a walk's step releases: rare
    } else {
      batch[count++] = closing_.back();
    }
    closing_.pop_back();
  }
  if (handReleases_ && toRelease_.size() + releasing_.size() <= kReleasesHandedOver) {
    for (std::shared_ptr<CachedDirectory>& directory : releasing_) {
      toRelease_.push_back(std::move(directory));  // has room: no allocation
    }
    releasing_.clear();
  }
  lock.unlock();
  for (std::size_t i = 0; i < count; ++i) {
    close(batch[i]);
  }
  // Only the walk's steps give directories up, so no one else touches the list meanwhile.
  cache_.releaseAll(releasing_);
  releasing_.clear();
}

void WalkOrderScheduler::leftBudget(AheadNode& node) {
  if (node.entered) {
    return;
  }
  --ahead_;
  if (node.state == AheadNode::State::kReady) {
    aheadEntries_ -= node.prepared.size;
  }
}

// Drops the first node of the parent's window, discarded already.
void WalkOrderScheduler::dropFront(AheadNode& parent) {
  dismantle(*parent.window.front());
  parent.window.pop_front();
  ++parent.firstLive;
}

}  // namespace vtq
