// The read-ahead within a limit of address space: what it lets itself take, and readers that
// cannot start or cannot allocate, for a real limit on a process of their own, hand their work
// back to the walk, which reads every directory itself.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "containers/out_of_memory.h"
#include "dos/find.h"
#include "platform/posix/readahead.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace vtq {
namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;  // the sanitizers reserve terabytes of address space
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

TEST(ReadAheadAddressSpace, TheReadAheadTakesAtMostHalfTheRoomAndAllOfItsLimitsWhenAmple) {
  ReadAheadLimits wanted;
  wanted.readers = 12;
  wanted.mostReaders = 32;
  for (const std::size_t room : {std::size_t{0}, kMiB, 4 * kMiB}) {
    const ReadAheadLimits fit = fitToAddressSpace(wanted, room);
    EXPECT_EQ(fit.readers, 0u) << room;  // not even one reader beside the walk's own
    EXPECT_EQ(fit.mostReaders, 0u) << room;
  }
  const ReadAheadLimits ample = fitToAddressSpace(wanted, std::size_t{1} << 40);
  EXPECT_EQ(ample.readers, wanted.readers);
  EXPECT_EQ(ample.mostReaders, wanted.mostReaders);
  EXPECT_EQ(ample.aheadEntries, wanted.aheadEntries);
  EXPECT_EQ(ample.aheadDirectories, wanted.aheadDirectories);
  // From a little room to a lot: never less for more room, and never more than half of it at
  // what each part costs at the least (a reader's directory buffer of a megabyte, the walk's
  // own among them, and a bare record for each entry read ahead).
  ReadAheadLimits before = fitToAddressSpace(wanted, 0);
  for (std::size_t room = 0; room <= 2048 * kMiB; room += 4 * kMiB) {
    const ReadAheadLimits fit = fitToAddressSpace(wanted, room);
    EXPECT_GE(fit.readers, before.readers) << room;
    EXPECT_GE(fit.aheadEntries, before.aheadEntries) << room;
    EXPECT_LE(fit.readers, wanted.readers);
    EXPECT_LE(fit.mostReaders, wanted.mostReaders);
    if (fit.readers > 0) {
      const std::size_t least =
          (fit.mostReaders > fit.readers ? fit.mostReaders : fit.readers) * kMiB + kMiB +
          fit.aheadEntries * sizeof(FoundEntry);
      EXPECT_LE(least, room / 2) << room;
      EXPECT_GT(fit.aheadEntries, 0u) << room;
    }
    before = fit;
  }
  EXPECT_GT(fitToAddressSpace(wanted, 64 * kMiB).readers, 0u);  // a 60 MB limit has readers
}

// Bytes of every mapping of this process, which a limit of address space counts.
std::size_t mappedBytes() {
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  unsigned long long pages = 0;
  if (statm != nullptr) {
    if (std::fscanf(statm, "%llu", &pages) != 1) {
      pages = 0;
    }
    std::fclose(statm);
  }
  return static_cast<std::size_t>(pages) * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// A temporary tree of 20 directories with two files and a directory of one file each. A death
// test's process, which runs the test again from its start, takes over its parent's tree, named
// in the environment, and leaves it to the parent to remove.
class TempTree {
 public:
  static constexpr char kShared[] = "VTQ_TEST_ADDRESS_SPACE_TREE";

  TempTree() {
    if (const char* parents = std::getenv(kShared)) {
      top_ = parents;
      return;
    }
    char pattern[] = "/tmp/vtq-address-space-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
      return;
    }
    top_ = pattern;
    owned_ = true;
    setenv(kShared, pattern, 1);
    for (int i = 0; i < 20; ++i) {
      const std::string directory = top_ + "/d" + std::to_string(10 + i);
      std::filesystem::create_directories(directory + "/inner");
      for (const char* name : {"/one.txt", "/other.c", "/inner/deep.txt"}) {
        std::FILE* file = std::fopen((directory + name).c_str(), "w");
        if (file != nullptr) {
          std::fclose(file);
        }
      }
    }
  }
  ~TempTree() {
    if (owned_) {
      unsetenv(kShared);
      std::error_code ignored;
      std::filesystem::remove_all(top_, ignored);
    }
  }
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  const std::string& top() const { return top_; }

 private:
  std::string top_;
  bool owned_ = false;
};

// Every name below the walk's directory, depth first in find order, as the walk takes them over.
void walkFromHere(ReadAhead& readAhead, std::string& seen) {
  FoundEntries listed;
  if (!readAhead.takeListing(readAhead.current(), listed)) {
    seen += "(no listing)\n";
    return;
  }
  std::vector<FoundEntry> entries = listed.expanded();
  std::sort(entries.begin(), entries.end(),
            [](const FoundEntry& a, const FoundEntry& b) { return nameLess(a.name, b.name); });
  for (const FoundEntry& entry : entries) {
    seen += entry.name + "\n";
    if (!isEnteredByWalk(entry)) {
      continue;
    }
    AheadNode* child = nullptr;
    if (readAhead.enter(entry.name, child) != ReadAhead::Entry::kEntered) {
      seen += "(not entered)\n";
      continue;
    }
    walkFromHere(readAhead, seen);
    readAhead.leaveTo(*readAhead.current().up());
  }
}

std::unique_ptr<ReadAhead> startAt(const std::string& top,
                                   const std::vector<WildcardPattern>& patterns, unsigned readers) {
  struct stat status = {};
  stat(top.c_str(), &status);
  ReadAheadLimits limits;
  limits.readers = readers;
  return std::make_unique<ReadAhead>(open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC),
                                     status.st_dev, patterns, limits);
}

void writeToStandardError(std::string_view message) {
  if (write(STDERR_FILENO, message.data(), message.size()) < 0) {
    return;
  }
}

// Run in a process of its own: the walk with two readers under a limit that leaves `room` bytes
// beyond what the walk's own reader needs (less, when negative). Ends the process with 0 when it
// saw `expected` and no reader read a directory, 1 when it saw something else, 3 when running out
// of memory ended it.
[[noreturn]] void walkWithinRoom(const std::string& top, long room, const std::string& expected) {
  const OutOfMemoryExit endsTheRun(writeToStandardError, 3);
  const std::vector<WildcardPattern> patterns{WildcardPattern("*.TXT")};
#if defined(__GLIBC__)
  // Every block from the heap, and none given back: the limit then counts the heap's top and
  // the threads' stacks, and whatever else allocates needs room beyond them.
  mallopt(M_MMAP_THRESHOLD, 64 * static_cast<int>(kMiB));
  mallopt(M_TRIM_THRESHOLD, 1024 * static_cast<int>(kMiB));
#endif
  // The walk's directory buffer (a megabyte) and its small blocks come within the limit; a
  // reader's buffer does not.
  constexpr std::size_t kWalkBytes = kMiB + 384 * 1024;
  const struct rlimit limit = {
      static_cast<rlim_t>(static_cast<long>(mappedBytes() + kWalkBytes) + room), RLIM_INFINITY};
  if (setrlimit(RLIMIT_AS, &limit) != 0) {
    std::_Exit(2);
  }
  std::string seen;
  std::unique_ptr<ReadAhead> readAhead = startAt(top, patterns, 2);
  walkFromHere(*readAhead, seen);
  const ReadAhead::Counters counters = readAhead->counters();
  readAhead.reset();  // every reader joined
  if (seen != expected || counters.readerReads != 0) {
    writeToStandardError(seen + "readers read " + std::to_string(counters.readerReads) + "\n");
    std::_Exit(1);
  }
  std::_Exit(0);
}

TEST(ReadAheadAddressSpace, ReadersThatCannotStartOrAllocateLeaveEveryDirectoryToTheWalk) {
  if (kSanitized) {
    GTEST_SKIP() << "a sanitizer's reservations exceed any limit of address space";
  }
  // A process started afresh, whose heap holds no blocks freed by other tests.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TempTree tree;
  ASSERT_FALSE(tree.top().empty());
  const std::vector<WildcardPattern> patterns{WildcardPattern("*.TXT")};
  std::string expected;
  {
    std::unique_ptr<ReadAhead> plain = startAt(tree.top(), patterns, 0);
    walkFromHere(*plain, expected);
  }
  ASSERT_NE(expected.find("deep.txt"), std::string::npos) << expected;
  // No room for a reader's stack; room for the two stacks, not for a reader's buffer.
  for (const long room : {-256L * 1024, 600L * 1024}) {
    SCOPED_TRACE("room " + std::to_string(room));
    EXPECT_EXIT(walkWithinRoom(tree.top(), room, expected), ::testing::ExitedWithCode(0), "");
  }
}

}  // namespace
}  // namespace vtq
