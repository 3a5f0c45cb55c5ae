#include "platform/posix/readahead_scheduler.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vtq {
namespace {

using State = AheadNode::State;

// Gives `node` the subdirectories `names`, as its reader would have found them.
void giveChildren(AheadNode& node, const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    node.prepared.children.push_back({name, 0, 0});
  }
}

// A scheduler over a start directory with `names` below it; nothing is ever opened.
struct Fixture {
  explicit Fixture(const std::vector<std::string>& names,
                   WalkOrderScheduler::Limits limits = WalkOrderScheduler::Limits{}) {
    auto root = std::make_shared<AheadNode>();
    giveChildren(*root, names);
    scheduler = std::make_unique<WalkOrderScheduler>(std::move(root), cache, limits);
  }
  // Takes the next directory, which must be `name`, and finishes it with `children`.
  void read(const std::string& name, const std::vector<std::string>& children = {}) {
    std::shared_ptr<AheadNode> node = scheduler->take();
    ASSERT_NE(node, nullptr) << name;
    EXPECT_EQ(node->name, name);
    giveChildren(*node, children);
    scheduler->finish(*node, State::kReady);
  }
  WalkOrderScheduler::Arrival enter(const std::string& name) {
    bool mine = false;
    std::optional<WalkOrderScheduler::Arrival> arrived;
    AheadNode* child = scheduler->locate(name, mine, arrived);
    if (child == nullptr) {
      return WalkOrderScheduler::Arrival::kNotAhead;
    }
    if (arrived) {
      return *arrived;
    }
    if (mine) {
      scheduler->finish(*child, State::kReady);
    }
    EXPECT_EQ(scheduler->waitFor(*child), nullptr);
    return scheduler->arrive(*child);
  }

  DescriptorCache cache{8};
  std::unique_ptr<WalkOrderScheduler> scheduler;
};

TEST(WalkOrderScheduler, HandsOutTheEarliestDirectoryInTheWalksOrder) {
  Fixture f({"a", "b"});
  std::shared_ptr<AheadNode> a = f.scheduler->take();
  std::shared_ptr<AheadNode> b = f.scheduler->take();
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(a->name + b->name, "ab");
  giveChildren(*b, {"b1"});
  f.scheduler->finish(*b, State::kReady);
  giveChildren(*a, {"a1", "a2"});
  f.scheduler->finish(*a, State::kReady);
  f.read("a1", {"a11"});
  f.read("a11");  // below a1, so before a2 and b1
  f.read("a2");
  f.read("b1");
}

TEST(WalkOrderScheduler, TheWalkEntersLeavesAndPassesBy) {
  Fixture f({"a", "b", "c", "d"});
  f.read("a", {"x"});
  EXPECT_EQ(f.enter("b"), WalkOrderScheduler::Arrival::kEntered);  // a passed by, b the walk's
  EXPECT_EQ(f.scheduler->current().name, "b");
  EXPECT_EQ(f.scheduler->current().depth, 1u);
  EXPECT_TRUE(f.scheduler->leave());
  EXPECT_EQ(f.enter("a"), WalkOrderScheduler::Arrival::kNotAhead);  // behind the walk now
  f.read("c");                                                      // x went with a
  EXPECT_EQ(f.enter("c"), WalkOrderScheduler::Arrival::kEntered);
  EXPECT_TRUE(f.scheduler->leave());
  EXPECT_FALSE(f.scheduler->leave());  // the start directory
  std::shared_ptr<AheadNode> d = f.scheduler->take();
  ASSERT_NE(d, nullptr);
  f.scheduler->finish(*d, State::kFailed);
  EXPECT_EQ(f.enter("d"), WalkOrderScheduler::Arrival::kFailed);
}

TEST(WalkOrderScheduler, WaitsWithinTheBudgetUntilTheWalkCatchesUp) {
  Fixture f({"a", "b"}, WalkOrderScheduler::Limits{1, 1000});
  f.read("a");
  std::future<std::shared_ptr<AheadNode>> next =
      std::async(std::launch::async, [&] { return f.scheduler->take(); });
  EXPECT_EQ(f.enter("a"), WalkOrderScheduler::Arrival::kEntered);  // room for one more
  std::shared_ptr<AheadNode> b = next.get();
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->name, "b");
  f.scheduler->finish(*b, State::kReady);
  f.scheduler->stop();
  EXPECT_EQ(f.scheduler->take(), nullptr);
}

TEST(WalkOrderScheduler, HandsTheDirectoriesTheWalkGivesUpToTheNextReader) {
  for (const bool hand : {false, true}) {
    Fixture f({"a", "b"});
    if (hand) {
      f.scheduler->handReleasesToReaders();
    }
    f.read("a", {"a1"});
    f.read("a1");
    f.read("b");
    EXPECT_EQ(f.enter("a"), WalkOrderScheduler::Arrival::kEntered);
    EXPECT_TRUE(f.scheduler->leave());
    EXPECT_EQ(f.enter("b"), WalkOrderScheduler::Arrival::kEntered);  // a is given up here

    WalkOrderScheduler::Chores chores;
    chores.released.reserve(WalkOrderScheduler::kReleasesHandedOver);
    std::vector<WalkOrderScheduler::Handover> batch;
    f.scheduler->exchange(batch, 0, chores);
    // a1 has no children, so its reader closed it already; a is left to release.
    std::string released;
    for (const std::shared_ptr<CachedDirectory>& directory : chores.released) {
      released += directory->name;
    }
    EXPECT_EQ(released, hand ? "a" : "") << "handed: " << hand;
  }
}

// A walk 60,000 levels down and back up, and a tree taken apart at that depth, on a thread with
// a stack of 256 KiB: nothing may recurse per level.
void* walkDeep(void* result) {
  constexpr int kDepth = 60000;
  bool ok = true;
  {
    Fixture f({"d"}, WalkOrderScheduler::Limits{kDepth + 1, 1 << 30});
    for (int level = 0; level < kDepth && ok; ++level) {
      std::shared_ptr<AheadNode> node = f.scheduler->take();
      ok = node != nullptr && node->name == "d";
      if (ok) {
        giveChildren(*node, {"d"});
        f.scheduler->finish(*node, State::kReady);
      }
    }
    for (int level = 0; level < kDepth / 2 && ok; ++level) {
      ok = f.enter("d") == WalkOrderScheduler::Arrival::kEntered;
    }
    for (int level = 0; level < kDepth / 4 && ok; ++level) {
      ok = f.scheduler->leave();
    }
    // The rest goes with the scheduler, half of it read ahead and never entered.
  }
  *static_cast<bool*>(result) = ok;
  return nullptr;
}

TEST(WalkOrderScheduler, AnyDepthOnASmallStack) {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, 256 * 1024);
  bool ok = false;
  pthread_t thread;
  ASSERT_EQ(pthread_create(&thread, &attributes, walkDeep, &ok), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
  EXPECT_TRUE(ok);
}

}  // namespace
}  // namespace vtq
