/*
 * Keeps a binary heap with the directory whose next child the walk reaches first at the root. Each
 * node records its slot, so it can be moved or removed without a search. Keys are cached, so a
 * queued node whose nextScheduled changes needs a call to moved before further heap work.
 */
#include "platform/posix/readahead_queue.h"

namespace vtq {

bool WalkOrderQueue::later(const Entry& a, const Entry& b) {
  // kNoKey carries no order, so one missing key sends the pair through the tree.
  if (a.key != kNoKey && b.key != kNoKey) {
    return a.key > b.key;
  }
  return nextChildComesLater(*a.node, *b.node);
}

void WalkOrderQueue::push(AheadNode& node) {
  heap_.push_back({nextChildKey(node), &node});
  node.queuePosition = heap_.size() - 1;
  siftUp(heap_.size() - 1);
}

void WalkOrderQueue::remove(AheadNode& node) {
  const std::size_t position = node.queuePosition;
  node.queuePosition = AheadNode::kNotQueued;
  const Entry last = heap_.back();
  heap_.pop_back();
  if (last.node == &node) {
    return;
  }
  place(position, last);
  // The former last entry may come from another branch and belong higher or lower; siftUp may
  // shift it, so siftDown starts from its recorded slot.
  siftUp(position);
  siftDown(last.node->queuePosition);
}

void WalkOrderQueue::moved(AheadNode& node) {
  heap_[node.queuePosition].key = nextChildKey(node);
  siftDown(node.queuePosition);  // handing out more only ever moves it later
}

void WalkOrderQueue::place(std::size_t position, const Entry& entry) {
  heap_[position] = entry;
  entry.node->queuePosition = position;
}

void WalkOrderQueue::siftUp(std::size_t position) {
  const Entry entry = heap_[position];
  while (position > 0) {
    const std::size_t parent = (position - 1) / 2;
    if (!later(heap_[parent], entry)) {
      break;
    }
    place(position, heap_[parent]);
    position = parent;
  }
  place(position, entry);
}

void WalkOrderQueue::siftDown(std::size_t position) {
  const Entry entry = heap_[position];
  for (;;) {
    std::size_t earliest = 2 * position + 1;
    if (earliest >= heap_.size()) {
      break;
    }
    // In a heap of 4, position 1 has child 3 but no child 4.
    if (earliest + 1 < heap_.size() && later(heap_[earliest], heap_[earliest + 1])) {
      ++earliest;
    }
    if (!later(entry, heap_[earliest])) {
      break;
    }
    place(position, heap_[earliest]);
    position = earliest;
  }
  place(position, entry);
}

}  // namespace vtq
