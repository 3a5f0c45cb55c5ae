#include "platform/posix/readahead_node.h"

#include <bit>
#include <new>

namespace vtq {
namespace {

// The ancestor of `node` at `depth`, no deeper than the node.
const AheadNode* ancestorAt(const AheadNode* node, std::size_t depth) {
  while (node->depth > depth) {
    node = node->jump->depth >= depth ? node->jump : node->up();
  }
  return node;
}

// The bits above `bits` of a key, with the code of child `slot` placed after them; its length
// in `length`. The code of v = slot + 1, of w bits: w - 1 ones and a zero, then v's bits after
// its leading one. Prefix-free, it orders as the slots do, and every code holds a zero, so no
// key is all ones.
std::uint64_t withSlot(std::uint64_t key, unsigned bits, std::size_t slot, unsigned& length) {
  const std::uint64_t v = static_cast<std::uint64_t>(slot) + 1;
  const unsigned width = static_cast<unsigned>(std::bit_width(v));
  length = bits + 2 * width - 1;
  if (bits >= AheadNode::kNoOrderKey || length > 64 || v == 0) {
    length = AheadNode::kNoOrderKey;
    return kNoKey;
  }
  const std::uint64_t high = std::uint64_t{1} << (width - 1);
  const std::uint64_t code = ((high - 1) << width) | (v - high);
  return key | (code << (64 - length));
}

}  // namespace

std::uint64_t nextChildKey(const AheadNode& node) {
  unsigned length = 0;
  return withSlot(node.orderKey, node.orderBits, node.nextScheduled, length);
}

void makeChildNodes(AheadNode& node) {
  try {
    node.madeChildren.reserve(node.prepared.children.size());
    node.windowStorage.reserve(node.prepared.children.size());
    for (const ReadAheadChild& child : node.prepared.children) {
      auto made = std::make_shared<AheadNode>();
      made->name = child.name;
      made->device = child.device;
      made->inode = child.inode;
      node.madeChildren.push_back(std::move(made));
    }
  } catch (const std::bad_alloc&) {
    node.madeChildren.clear();  // the scheduler makes them as it hands them out
  }
}

void attachChild(AheadNode& parent, AheadNode& child, std::size_t slot) {
  child.parent = &parent;
  child.index = slot;
  child.depth = parent.depth + 1;
  child.orderKey = withSlot(parent.orderKey, parent.orderBits, slot, child.orderBits);
  // Twice as far as the parent's jump when the parent's and its jump's span as many levels,
  // else the parent: the skew-binary ladder, in which each depth has its jump at one depth.
  AheadNode* first = parent.jump != nullptr ? parent.jump : &parent;
  AheadNode* second = first->jump != nullptr ? first->jump : first;
  child.jump = parent.depth - first->depth == first->depth - second->depth ? second : &parent;
}

bool nextChildComesLater(const AheadNode& a, const AheadNode& b) {
  const AheadNode* x = &a;
  const AheadNode* y = &b;
  std::size_t slotX = a.nextScheduled;
  std::size_t slotY = b.nextScheduled;
  // To one depth, keeping the child each path goes through below it.
  if (x->depth > y->depth) {
    x = ancestorAt(x, y->depth + 1);
    slotX = x->index;
    x = x->up();
  } else if (y->depth > x->depth) {
    y = ancestorAt(y, x->depth + 1);
    slotY = y->index;
    y = y->up();
  }
  if (x == y) {
    return slotX > slotY;
  }
  // Up to the two children of the lowest common ancestor. The jumps of nodes of one depth are
  // at one depth, so while they differ the ancestor is above them and both can take them.
  while (x->up() != y->up()) {
    if (x->jump != y->jump) {
      x = x->jump;
      y = y->jump;
    } else {
      x = x->up();
      y = y->up();
    }
  }
  return x->index > y->index;
}

}  // namespace vtq
