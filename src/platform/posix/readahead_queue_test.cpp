#include "platform/posix/readahead_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

namespace vtq {
namespace {

// A tree of nodes built as the scheduler links them, with each node's path of child indices
// from the start kept beside it: the order the queue must follow, worked out the plain way.
struct Tree {
  Tree() {
    nodes.push_back(std::make_shared<AheadNode>());
    paths.emplace_back();
  }
  // A new child of node `parent` at `slot`; its number.
  std::size_t add(std::size_t parent, std::size_t slot) {
    nodes.push_back(std::make_shared<AheadNode>());
    attachChild(*nodes[parent], *nodes.back(), slot);
    paths.push_back(paths[parent]);
    paths.back().push_back(slot);
    return nodes.size() - 1;
  }
  // The place of node `n`'s next child in the depth-first order, as a path.
  std::vector<std::size_t> nextChildPath(std::size_t n) const {
    std::vector<std::size_t> path = paths[n];
    path.push_back(nodes[n]->nextScheduled);
    return path;
  }

  std::vector<std::shared_ptr<AheadNode>> nodes;
  std::vector<std::vector<std::size_t>> paths;
};

// Some 300 directories of up to five children each, then a chain 5,000 levels deep with
// a few branches along it and a bushy end: deep and shallow places side by side.
Tree randomTree(unsigned seed) {
  std::mt19937 random(seed);
  Tree tree;
  std::vector<std::size_t> children(1, 0);
  for (int i = 0; i < 300; ++i) {
    const std::size_t parent = random() % tree.nodes.size();
    children.resize(tree.nodes.size());
    tree.add(parent, children[parent]++);
  }
  std::size_t chain = tree.add(0, children[0]++);
  for (int level = 0; level < 5000; ++level) {
    if (level % 997 == 0) {
      tree.add(chain, 1);
    }
    chain = tree.add(chain, 0);
  }
  for (int i = 0; i < 40; ++i) {
    tree.add(chain, static_cast<std::size_t>(i));
  }
  // Every node's next child is one it has not handed out yet: after those it has.
  for (std::size_t n = 1; n < tree.nodes.size(); ++n) {
    AheadNode& up = *tree.nodes[n]->up();
    up.nextScheduled = std::max(up.nextScheduled, tree.nodes[n]->index + 1 + random() % 2);
  }
  return tree;
}

TEST(WalkOrderTest, ComparesPlacesAsTheirPathsDo) {
  int keyed = 0;
  for (unsigned seed = 1; seed <= 3; ++seed) {
    const Tree tree = randomTree(seed);
    std::mt19937 random(seed);
    for (int i = 0; i < 20000; ++i) {
      // Every other pair among the first 300 directories, which have keys.
      const std::size_t among = i % 2 == 0 ? tree.nodes.size() : 301;
      const std::size_t a = random() % among;
      const std::size_t b = random() % among;
      if (a == b) {
        continue;
      }
      const bool expected = tree.nextChildPath(a) > tree.nextChildPath(b);
      ASSERT_EQ(nextChildComesLater(*tree.nodes[a], *tree.nodes[b]), expected)
          << "seed " << seed << ", nodes " << a << " (depth " << tree.nodes[a]->depth << ") and "
          << b << " (depth " << tree.nodes[b]->depth << ")";
      const std::uint64_t keyA = nextChildKey(*tree.nodes[a]);
      const std::uint64_t keyB = nextChildKey(*tree.nodes[b]);
      if (keyA != kNoKey && keyB != kNoKey) {
        ++keyed;
        ASSERT_EQ(keyA > keyB, expected)
            << "seed " << seed << ", keys of nodes " << a << " and " << b;
      }
    }
  }
  EXPECT_GT(keyed, 10000) << "most places near the top have keys";
}

TEST(WalkOrderTest, KeysKeepTheOrderOfWideAndLateSlots) {
  // One parent, slots from the first to far beyond any real directory's count.
  Tree tree;
  const std::vector<std::size_t> slots = {0, 1, 2, 3, 7, 8, 100, 1000, 65535, 65536, 1u << 20};
  std::uint64_t before = 0;
  for (std::size_t slot : slots) {
    tree.nodes[0]->nextScheduled = slot;
    const std::uint64_t key = nextChildKey(*tree.nodes[0]);
    ASSERT_NE(key, kNoKey) << slot;
    EXPECT_TRUE(slot == 0 || key > before) << slot;
    before = key;
  }
  // 64 bits hold 64 levels of first children (a one-bit code each), and no more.
  std::size_t node = 0;
  for (int level = 0; level < 64; ++level) {
    node = tree.add(node, 0);
  }
  EXPECT_EQ(tree.nodes[node]->orderBits, 64u);
  EXPECT_EQ(nextChildKey(*tree.nodes[node]), kNoKey);
}

TEST(WalkOrderTest, JumpsReachAnyAncestorInFewSteps) {
  const Tree tree = randomTree(7);
  const AheadNode* deepest = tree.nodes.back().get();
  ASSERT_GT(deepest->depth, 5000u);
  for (std::size_t depth = 0; depth < deepest->depth; depth += 37) {
    const AheadNode* at = deepest;
    int steps = 0;
    while (at->depth > depth) {
      at = at->jump->depth >= depth ? at->jump : at->up();
      ++steps;
    }
    EXPECT_LE(steps, 4 * 13) << "to depth " << depth;  // some 4 log2(depth)
  }
}

// Takes everything out of `queue` from the top, as the numbers of `tree`'s nodes.
std::vector<std::size_t> drain(WalkOrderQueue& queue, const Tree& tree) {
  std::vector<std::size_t> order;
  while (!queue.empty()) {
    AheadNode& top = queue.top();
    for (std::size_t n = 0; n < tree.nodes.size(); ++n) {
      if (tree.nodes[n].get() == &top) {
        order.push_back(n);
      }
    }
    queue.remove(top);
    EXPECT_FALSE(top.queued());
  }
  return order;
}

// The numbers of `queued`, earliest next child first.
std::vector<std::size_t> inWalkOrder(std::vector<std::size_t> queued, const Tree& tree) {
  std::sort(queued.begin(), queued.end(), [&](std::size_t a, std::size_t b) {
    return tree.nextChildPath(a) < tree.nextChildPath(b);
  });
  return queued;
}

TEST(WalkOrderTest, QueueGivesTheEarliestFirstThroughMovesAndRemovals) {
  Tree tree = randomTree(11);
  std::mt19937 random(11);
  WalkOrderQueue queue;
  std::vector<std::size_t> queued;
  for (std::size_t n = 0; n < tree.nodes.size(); n += 1 + random() % 3) {
    queue.push(*tree.nodes[n]);
    queued.push_back(n);
  }
  // Some hand out more children, some drop out, from anywhere in the heap.
  for (int i = 0; i < 2000 && !queued.empty(); ++i) {
    const std::size_t at = random() % queued.size();
    AheadNode& node = *tree.nodes[queued[at]];
    ASSERT_TRUE(node.queued());
    if (random() % 3 == 0) {
      queue.remove(node);
      queued.erase(queued.begin() + static_cast<std::ptrdiff_t>(at));
    } else {
      node.nextScheduled += 1 + random() % 3;
      queue.moved(node);
    }
  }
  ASSERT_EQ(queue.size(), queued.size());
  EXPECT_EQ(drain(queue, tree), inWalkOrder(queued, tree));
}

}  // namespace
}  // namespace vtq
