#include "platform/posix/readahead_queue.h"

namespace vtq {

void WalkOrderQueue::push(AheadNode& node) {
  heap_.push_back(&node);
  node.queuePosition = heap_.size() - 1;
  siftUp(heap_.size() - 1);
}

void WalkOrderQueue::remove(AheadNode& node) {
  const std::size_t position = node.queuePosition;
  node.queuePosition = AheadNode::kNotQueued;
  AheadNode* last = heap_.back();
  heap_.pop_back();
  if (last == &node) {
    return;
  }
  place(position, last);
  siftUp(position);
  siftDown(last->queuePosition);
}

void WalkOrderQueue::moved(AheadNode& node) {
  siftDown(node.queuePosition);  // handing out more only ever moves it later
}

void WalkOrderQueue::place(std::size_t position, AheadNode* node) {
  heap_[position] = node;
  node->queuePosition = position;
}

void WalkOrderQueue::siftUp(std::size_t position) {
  AheadNode* node = heap_[position];
  while (position > 0) {
    const std::size_t parent = (position - 1) / 2;
    if (!nextChildComesLater(*heap_[parent], *node)) {
      break;
    }
    place(position, heap_[parent]);
    position = parent;
  }
  place(position, node);
}

void WalkOrderQueue::siftDown(std::size_t position) {
  AheadNode* node = heap_[position];
  for (;;) {
    std::size_t earliest = 2 * position + 1;
    if (earliest >= heap_.size()) {
      break;
    }
    if (earliest + 1 < heap_.size() &&
        nextChildComesLater(*heap_[earliest], *heap_[earliest + 1])) {
      ++earliest;
    }
    if (!nextChildComesLater(*node, *heap_[earliest])) {
      break;
    }
    place(position, heap_[earliest]);
    position = earliest;
  }
  place(position, node);
}

}  // namespace vtq
