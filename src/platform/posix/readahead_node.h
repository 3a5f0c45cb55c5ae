// A directory of the read-ahead's tree, as the scheduler keeps it: what its reader prepared,
// where the walk stands among its children, and its place in the tree's order.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/posix/readahead_descriptors.h"
#include "platform/posix/readahead_reader.h"

namespace vtq {

// The most patterns a read-ahead matches every entry against; with more, the matching would
// cost more than the reading ahead saves, and a walk reads plainly.
inline constexpr std::size_t kMostReadAheadPatterns = 256;

struct AheadNode;

// The children of a directory handed out and not yet left behind, oldest first: a queue that
// takes no memory while empty (a deque takes some at once, and there is one per directory).
class ChildWindow {
 public:
  bool empty() const { return head_ == nodes_.size(); }
  std::size_t size() const { return nodes_.size() - head_; }
  const std::shared_ptr<AheadNode>& front() const { return nodes_[head_]; }
  const std::shared_ptr<AheadNode>& back() const { return nodes_.back(); }
  const std::shared_ptr<AheadNode>& operator[](std::size_t i) const { return nodes_[head_ + i]; }
  // Takes `storage` (empty, with room made for the children) as its own while it is empty, so
  // that handing the children out does not grow it.
  void takeStorage(std::vector<std::shared_ptr<AheadNode>>& storage) {
    if (nodes_.empty()) {
      nodes_.swap(storage);
      head_ = 0;
    }
  }
  void push_back(std::shared_ptr<AheadNode> node) { nodes_.push_back(std::move(node)); }
  void pop_front() {
    nodes_[head_++].reset();
    if (empty()) {
      clearAll();
    }
  }
  void pop_back() {
    nodes_.pop_back();
    if (empty()) {
      clearAll();
    }
  }

 private:
  void clearAll() {
    nodes_.clear();
    head_ = 0;
  }

  std::vector<std::shared_ptr<AheadNode>> nodes_;
  std::size_t head_ = 0;
};

// One directory of the walk's tree, from the moment it is handed out until the walk has left it
// or passed it by.
struct AheadNode : CachedDirectory {
  enum class State { kReading, kReady, kFailed, kNotAhead };

  AheadNode* up() const { return static_cast<AheadNode*>(parent); }

  std::size_t index = 0;  // its place among the parent's children
  std::size_t depth = 0;  // levels below the start
  // An ancestor (the start directory for itself) chosen so that every ancestor is some
  // log(depth) steps away, which keeps comparing two places deep in a tree cheap.
  AheadNode* jump = nullptr;
  // Its place in the depth-first order as a bit string, left-aligned: the path of child
  // indices from the start, each in a prefix-free code that keeps their order, so that two
  // places compare as two integers. Only while the path fits in 64 bits (kNoOrderKey beyond).
  std::uint64_t orderKey = 0;
  unsigned orderBits = 0;
  static constexpr unsigned kNoOrderKey = 65;
  std::atomic<bool> discarded{false};

  // Written by its reader alone, read by others only once the state is no longer kReading.
  PreparedDirectory prepared;
  // The walk's own: whether it has taken the listing, and the number it was given when it
  // entered, which a handle of it keeps to tell it from a later node at the same address.
  bool listed = false;
  std::uint64_t serial = 0;
  std::shared_ptr<CachedDirectory> holdParent;  // keeps the parent alive while it is read
  // Nodes for prepared.children, in that order, made by its reader so that handing them out
  // allocates nothing under the scheduler's lock; empty when they are made there after all.
  std::vector<std::shared_ptr<AheadNode>> madeChildren;
  // Room for the window, made by its reader as well; the window takes it when it is finished.
  std::vector<std::shared_ptr<AheadNode>> windowStorage;

  // Guarded by the scheduler; the walk may also look at the state without the lock.
  std::atomic<State> state{State::kReading};
  std::size_t nextScheduled = 0;  // the first child not yet handed out
  std::size_t firstLive = 0;      // the child that window.front() stands for
  std::size_t nextEntered = 0;    // the first child the walk has neither entered nor passed
  ChildWindow window;             // children firstLive .. nextScheduled - 1
  // Its place in the queue of directories with children to hand out; kNotQueued when not there.
  std::size_t queuePosition = kNotQueued;
  static constexpr std::size_t kNotQueued = static_cast<std::size_t>(-1);
  bool queued() const { return queuePosition != kNotQueued; }
  bool entered = false;
};

// Fills node.madeChildren for node.prepared.children; on a shortage of memory leaves it empty.
void makeChildNodes(AheadNode& node);

// Makes `child` the child of `parent` at `slot`, one level down, with its jump.
void attachChild(AheadNode& parent, AheadNode& child, std::size_t slot);

// No order key: the place does not fit in 64 bits, and only nextChildComesLater tells.
inline constexpr std::uint64_t kNoKey = ~std::uint64_t{0};

// The order key of the next child `node` is to hand out: greater for a later place in the walk.
std::uint64_t nextChildKey(const AheadNode& node);

// True when the next child `a` is to hand out comes after the next one of `b` in the walk's
// depth-first order (the queue's order, so that its top is the earliest).
bool nextChildComesLater(const AheadNode& a, const AheadNode& b);

}  // namespace vtq
