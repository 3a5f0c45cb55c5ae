// Running out of memory, with an allocator that fails on demand: this binary replaces the global
// operator new, so it is built apart from the other unit tests. Each ending is seen from outside,
// in a child process (a death test): its status and what it wrote, which the test's host copies
// to standard error as it flushes.
#include "containers/out_of_memory.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "app/run.h"
#include "containers/owning_list.h"
#include "platform/fake/fake_platform.h"

namespace {

// Bytes the program holds, and how many it may hold: past the limit every allocation fails, as
// under an address-space limit, until something is freed.
std::atomic<std::size_t> gHeld{0};
std::atomic<std::size_t> gLimit{std::numeric_limits<std::size_t>::max()};

void* allocate(std::size_t size) {
  for (;;) {
    if (void* block = std::malloc(size == 0 ? 1 : size)) {
      // Counted only when it fits, so that a refused block of one thread never makes another
      // thread's allocation fail for a moment.
      const std::size_t got = malloc_usable_size(block);
      std::size_t held = gHeld.load();
      while (held + got <= gLimit.load()) {
        if (gHeld.compare_exchange_weak(held, held + got)) {
          return block;
        }
      }
      std::free(block);
    }
    std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) {
      throw std::bad_alloc();
    }
    handler();
  }
}

void release(void* block) noexcept {
  if (block != nullptr) {
    gHeld.fetch_sub(malloc_usable_size(block));
    std::free(block);
  }
}

// From now on nothing more than what is held now can be allocated.
void holdOnlyWhatIsHeld() {
  gLimit = gHeld.load();
}

void allocateFreely() {
  gLimit = std::numeric_limits<std::size_t>::max();
}

}  // namespace

void* operator new(std::size_t size) {
  return allocate(size);
}
void* operator new[](std::size_t size) {
  return allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& nothrow) noexcept {
  return operator new(size, nothrow);
}
void operator delete(void* block) noexcept {
  release(block);
}
void operator delete[](void* block) noexcept {
  release(block);
}
void operator delete(void* block, std::size_t) noexcept {
  release(block);
}
void operator delete[](void* block, std::size_t) noexcept {
  release(block);
}

namespace vtq {
namespace {

// The fake host, writing what it flushes to standard error, where the death test reads it.
class FlushingPlatform : public FakePlatform {
 public:
  void flush() override {
    std::fwrite(output.data() + flushed_, 1, output.size() - flushed_, stderr);
    flushed_ = output.size();
  }

 private:
  std::size_t flushed_ = 0;
};

// Runs out of memory as soon as the walk has opened `SUB`.
class RunningOutInSub : public FlushingPlatform {
 public:
  OpenedDirectory openChild(const HostDirectory& parent, std::string_view name, LinkRule links,
                            DirectoryIdentity expected = {}) override {
    OpenedDirectory opened = FlushingPlatform::openChild(parent, name, links, expected);
    if (name == "SUB") {
      holdOnlyWhatIsHeld();
    }
    return opened;
  }
};

const char kMessage[] = "\nError creating newNode Data -- Free more memory\n";

FlushingPlatform* gPlatform = nullptr;

void writeToPlatform(std::string_view message) {
  gPlatform->write(message);
  gPlatform->flush();
}

class OutOfMemoryTest : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
  void TearDown() override { allocateFreely(); }
};

TEST_F(OutOfMemoryTest, AWalkThatRunsOutEndsWithWhatItListedAndTheMessage) {
  auto run = [] {
    RunningOutInSub world;
    world.terminal = false;
    world.keys = {'y'};
    world.addFile("C:\\A.X");
    world.addFile("C:\\SUB\\B.X");
    world.setCurrent('C', "\\");
    RunState state;
    std::exit(vtq::main(state, world, {"c:;*.x"}) + 100);  // the walk must not come back
  };
  EXPECT_EXIT(run(), ::testing::ExitedWithCode(kExitFailure),
              "Gathering files \\.\\.\\.\nA\\.X +[|] C:\\\\\n\nError creating newNode Data -- Free "
              "more memory\n$");
}

TEST_F(OutOfMemoryTest, AnotherThreadRunningOutEndsTheProcessOnce) {
  auto run = [] {
    FlushingPlatform world;
    gPlatform = &world;
    world.write("so far");
    const OutOfMemoryExit outOfMemory(writeToPlatform, 1);
    // Every thread is made before memory runs out, so that only their large blocks are refused
    // and the ending's own small allocations find room in what it frees.
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    threads.reserve(4);
    for (int i = 0; i < 4; ++i) {
      threads.emplace_back([&go] {
        while (!go.load()) {
          std::this_thread::yield();
        }
        std::vector<char> large(1 << 20);
        std::exit(100 + large[0]);
      });
    }
    holdOnlyWhatIsHeld();
    go = true;
    for (std::thread& thread : threads) {
      thread.join();
    }
    std::exit(101);
  };
  EXPECT_EXIT(run(), ::testing::ExitedWithCode(1),
              "^so far\nError creating newNode Data -- Free more memory\n$");
}

TEST_F(OutOfMemoryTest, AThreadThatCanGoOnWithoutTheMemoryGetsBadAlloc) {
  FlushingPlatform world;
  gPlatform = &world;
  const OutOfMemoryExit outOfMemory(writeToPlatform, 1);
  bool caught = false;
  std::thread reader([&caught] {
    const AllocationFailureThrows throws;
    holdOnlyWhatIsHeld();
    try {
      std::vector<char> large(1 << 20);
      large[0] = 1;
    } catch (const std::bad_alloc&) {
      caught = true;
    }
    allocateFreely();
  });
  reader.join();
  EXPECT_TRUE(caught);
  EXPECT_EQ(world.output, "");
  std::string after(1 << 20, 'x');  // the process goes on allocating
  EXPECT_EQ(after.size(), 1u << 20);
}

TEST_F(OutOfMemoryTest, AnEndingThatRunsOutItselfStillEndsWithTheStatus) {
  auto run = [] {
    const OutOfMemoryExit outOfMemory(
        [](std::string_view) {
          std::vector<char> larger(1 << 20);  // more than the reserve given back
          std::exit(100 + larger[0]);
        },
        1);
    holdOnlyWhatIsHeld();
    std::string large(1 << 20, 'x');
    std::exit(101);
  };
  EXPECT_EXIT(run(), ::testing::ExitedWithCode(1), "^$");
}

TEST_F(OutOfMemoryTest, ANodeThatCannotBeMadeEndsWithTheListMessage) {
  auto run = [] {
    FlushingPlatform world;
    gPlatform = &world;
    const OutOfMemoryExit outOfMemory(writeToPlatform, 1);
    OwningList<int> list(true);
    int* item = new int(1);
    holdOnlyWhatIsHeld();
    list.insertFront(item, -1);
    std::exit(101);
  };
  EXPECT_EXIT(run(), ::testing::ExitedWithCode(1), std::string("^") + kMessage + "$");
}

TEST_F(OutOfMemoryTest, TheHandlerIsInstalledOnlyWhileTheRunLasts) {
  const std::new_handler before = std::get_new_handler();
  {
    const OutOfMemoryExit outOfMemory(writeToPlatform, 1);
    EXPECT_NE(std::get_new_handler(), before);
  }
  EXPECT_EQ(std::get_new_handler(), before);
}

}  // namespace
}  // namespace vtq
