// The queue of directories with children still to hand to a reader, earliest in the walk's
// order on top. It owns only its order: a binary heap that keeps each directory's place in it,
// so that one that moves or drops out is put right at once rather than by rebuilding the heap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/posix/readahead_node.h"

namespace vtq {

class WalkOrderQueue {
 public:
  bool empty() const { return heap_.empty(); }
  std::size_t size() const { return heap_.size(); }
  // The directory whose next child comes first. Not when empty.
  AheadNode& top() const { return *heap_.front().node; }

  // Puts in `node`, not queued, with children to hand out.
  void push(AheadNode& node);
  // Takes out `node`, queued.
  void remove(AheadNode& node);
  // Puts `node`, queued, in its place again after it handed out more children.
  void moved(AheadNode& node);

 private:
  // A queued directory with the order key of its next child, kept here so that most
  // comparisons read the heap alone and not the nodes, which other threads wrote.
  struct Entry {
    std::uint64_t key = 0;
    AheadNode* node = nullptr;
  };
  static bool later(const Entry& a, const Entry& b);
  void place(std::size_t position, const Entry& entry);
  void siftUp(std::size_t position);
  void siftDown(std::size_t position);

  std::vector<Entry> heap_;
};

}  // namespace vtq
