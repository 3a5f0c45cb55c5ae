// The read-ahead when things go wrong: reader threads that cannot allocate, a tree deeper than
// any stack, and a stop at a pause, each compared with the plain walk.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/run.h"
#include "app/run_state.h"
#include "platform/posix/platform.h"
#include "platform/posix/readahead.h"
#include "platform/posix/test_directory.h"

// The replacement below pairs malloc with free; GCC, seeing them inlined into the code here,
// takes them for a mismatch of new and free.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {

// While set, every allocation on a reader thread fails; gFailures counts those that did.
std::atomic<bool> gReadersCannotAllocate{false};
std::atomic<int> gFailures{0};

bool onReaderThread() {
  char name[16] = {};
  prctl(PR_GET_NAME, name, 0, 0, 0);  // allocates nothing
  return std::strcmp(name, vtq::kReaderName) == 0;
}

}  // namespace

void* operator new(std::size_t size) {
  if (gReadersCannotAllocate.load(std::memory_order_relaxed) && onReaderThread()) {
    ++gFailures;
    throw std::bad_alloc();
  }
  if (void* memory = std::malloc(size > 0 ? size : 1)) {
    return memory;
  }
  throw std::bad_alloc();
}

void operator delete(void* memory) noexcept {
  std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept {
  std::free(memory);
}

namespace vtq {
namespace {

std::string readWhole(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// What a search printed and where it left every drive.
struct Result {
  std::string output;
  PosixPlatform::Counters counters;
};

// A temporary tree mapped as drives T and U.
class ReadAheadFaultsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    top_ = makeTestDirectory("vtq-faults");
    ASSERT_FALSE(top_.empty());
    saved_ = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    setenv("VTQ_DRIVE_C", "", 1);
    setenv("VTQ_DRIVE_Z", "", 1);
    setenv("VTQ_DRIVE_T", top_.c_str(), 1);
    setenv("VTQ_DRIVE_U", top_.c_str(), 1);
    ASSERT_EQ(chdir(top_.c_str()), 0);
  }

  void TearDown() override {
    EXPECT_EQ(fchdir(saved_), 0);
    close(saved_);
    for (const char* name : {"VTQ_DRIVE_C", "VTQ_DRIVE_Z", "VTQ_DRIVE_T", "VTQ_DRIVE_U"}) {
      unsetenv(name);
    }
    EXPECT_TRUE(removeTestDirectory(top_));
    EXPECT_TRUE(removeTestDirectory(top_ + ".out"));
  }

  void makeFile(const std::string& relative) {
    std::string path = top_;
    std::stringstream names(relative);
    std::vector<std::string> parts;
    for (std::string name; std::getline(names, name, '/');) {
      parts.push_back(name);
    }
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
      path += "/" + parts[i];
      mkdir(path.c_str(), 0755);
    }
    close(open((path + "/" + parts.back()).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
  }

  void buildBranches() {
    for (int i = 0; i < 80; ++i) {
      const std::string branch = "branches/b" + std::to_string(100 + i);
      makeFile(branch + "/leaf.txt");
      makeFile(branch + "/sub/deeper/m.txt");
    }
    for (int i = 0; i < 30; ++i) {
      makeFile("wide/f" + std::to_string(100 + i) + ".txt");
    }
  }

  // Lists `spec` under `roots` ("T:\..." or "U:\...") with `readers` readers; `terminal`
  // sends the output to a pseudo-terminal and answers `answers` at the pauses.
  Result search(int readers, const std::vector<std::string>& roots, const char* spec = "*.TXT",
                bool terminal = false, const std::string& answers = "") {
    int keys[2];
    EXPECT_EQ(pipe(keys), 0);
    EXPECT_EQ(write(keys[1], answers.data(), answers.size()), static_cast<ssize_t>(answers.size()));
    close(keys[1]);
    int output = -1;
    int screen = -1;
    std::string shown;
    std::thread drain;
    if (terminal) {
      screen = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
      EXPECT_GE(screen, 0);
      grantpt(screen);
      unlockpt(screen);
      output = open(ptsname(screen), O_RDWR | O_NOCTTY | O_CLOEXEC);
      drain = std::thread([&] {
        char buffer[4096];
        for (ssize_t got; (got = read(screen, buffer, sizeof buffer)) > 0;) {
          shown.append(buffer, static_cast<std::size_t>(got));
        }
      });
    } else {
      output = open((top_ + ".out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    }
    Result result;
    {
      PosixPlatform::Options options;
      options.input = keys[0];
      options.output = output;
      options.error = output;
      options.readAheadReaders = readers;
      PosixPlatform platform(options);
      RunState state;
      state.query.action = Action::kList;
      state.query.specList.insertFront(new std::string(spec), -1);
      for (auto it = roots.rbegin(); it != roots.rend(); ++it) {
        state.query.rootList.insertFront(new SearchRoot{(*it)[0], it->substr(2)}, -1);
      }
      EXPECT_TRUE(saveStartLocation(state, platform));
      resolveRoots(state, platform);
      searchAll(state, platform);
      platform.flush();
      result.counters = platform.counters();
    }
    close(keys[0]);
    close(output);
    if (terminal) {
      drain.join();  // ends when the last descriptor of the terminal's other side is closed
      close(screen);
      result.output = shown;
    } else {
      result.output = readWhole(top_ + ".out");
    }
    result.output.resize(std::min(result.output.size(), result.output.find("*- Running")));
    return result;
  }

  std::string top_;

 private:
  int saved_ = -1;
};

TEST_F(ReadAheadFaultsTest, ReadersThatCannotAllocateLeaveTheWalkToGoOnAlone) {
  buildBranches();
  const Result plain = search(0, {"T:\\"});
  ASSERT_NE(plain.output.find("leaf.txt"), std::string::npos);
  gFailures = 0;
  gReadersCannotAllocate = true;
  const Result failing = search(4, {"T:\\", "T:\\branches"});
  gReadersCannotAllocate = false;
  EXPECT_GT(gFailures.load(), 0);  // the readers did try
  const Result twice = search(0, {"T:\\", "T:\\branches"});
  EXPECT_EQ(failing.output, twice.output);
  // A reader may have read the directory it then could not hand over: each of the four stops at
  // its first failure, and the walk reads that directory again.
  EXPECT_GE(failing.counters.directoryReads, twice.counters.directoryReads);
  EXPECT_LE(failing.counters.directoryReads, twice.counters.directoryReads + 4);
}

TEST_F(ReadAheadFaultsTest, AStopAtContinueShowsWhatThePlainWalkShows) {
  buildBranches();
  const std::vector<std::string> roots = {"T:\\branches", "U:\\wide", "T:\\"};
  for (const char* answers : {"n", "yn", "yyyn"}) {
    const Result plain = search(0, roots, "*.TXT", true, answers);
    ASSERT_NE(plain.output.find("Continue?"), std::string::npos) << answers;
    for (int readers : {1, 4}) {
      const Result ahead = search(readers, roots, "*.TXT", true, answers);
      EXPECT_EQ(ahead.output, plain.output) << answers << ", " << readers << " readers";
    }
  }
}

// A chain of 4,000 levels walked with readers on a thread whose stack is 64 KiB, 16 bytes a
// level, as 60,000 levels are on the 1 MiB `ulimit -s 1024` gives: the host and the read-ahead
// must not recurse per level, since any frame a level would need more than that (the walk itself
// needs about half of the stack under the sanitizers). The readers, held first, read the whole
// chain ahead of the walk, which then holds a handle and a node of the read-ahead per level.
TEST_F(ReadAheadFaultsTest, AnyDepthWithReadersOnASmallStack) {
  constexpr int kDepth = 4000;
  constexpr std::size_t kStackBytes = 64 * 1024;
  int fd = open(top_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (int level = 0; level < kDepth; ++level) {
    if (level % 1000 == 0) {
      close(openat(fd, "here.txt", O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    }
    ASSERT_EQ(mkdirat(fd, "d", 0755), 0) << level;
    const int next = openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    close(fd);
    fd = next;
  }
  close(fd);
  struct Walk {
    ReadAheadFaultsTest* test;
    PosixPlatform::Counters counters;
    bool entered = true;
  } walk{this, {}, true};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kStackBytes);
  pthread_t thread;
  ASSERT_EQ(pthread_create(
                &thread, &attributes,
                [](void* argument) -> void* {
                  Walk& walk = *static_cast<Walk*>(argument);
                  PosixPlatform::Options options;
                  options.readAheadReaders = 4;
                  options.readersFirst = true;
                  options.output = open("/dev/null", O_WRONLY | O_CLOEXEC);
                  {
                    PosixPlatform platform(options);
                    const std::vector<WildcardPattern> patterns = {WildcardPattern("*.TXT")};
                    DirectoryHandle at = platform.openDriveRoot('T' - 'A').directory;
                    walk.entered = at != nullptr;
                    platform.beginWalk({at.get(), &patterns, false});
                    // The walk's own calls, level by level, as an explicit loop; only the
                    // directory on top is held, so the handles above live on by it alone.
                    int depth = 0;
                    while (walk.entered) {
                      const DirectoryListing listing = platform.listDirectory(*at, patterns);
                      const std::vector<std::uint32_t> directories =
                          searchListing(listing.entries, nullptr, kDirectory);
                      if (directories.empty()) {
                        break;
                      }
                      const EntryView first = listing.entries[directories[0]];
                      OpenedDirectory next = platform.openChild(
                          *at, std::string(first.name), LinkRule::kNotFollowed, first.identity);
                      walk.entered = next.directory != nullptr;
                      at = std::move(next.directory);
                      ++depth;
                    }
                    walk.entered = walk.entered && depth == kDepth;
                    walk.entered = walk.entered && platform.runCommand("touch here.txt", *at);
                    at.reset();  // lets go of every level above
                    platform.endWalk();
                    walk.counters = platform.counters();
                  }
                  close(options.output);
                  return nullptr;
                },
                &walk),
            0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
  EXPECT_TRUE(walk.entered);
  EXPECT_EQ(walk.counters.directoryReads, static_cast<std::uint64_t>(kDepth) + 1);
  EXPECT_EQ(walk.counters.preparedAhead, static_cast<std::uint64_t>(kDepth));  // all below the top
  // rm is slow on a deep chain; taken apart from the top it is quick.
  fd = open(top_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (bool more = true; more;) {
    const int level = openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    unlinkat(level, "here.txt", 0);
    more = renameat(level, "d", fd, "next") == 0;
    close(level);
    ASSERT_EQ(unlinkat(fd, "d", AT_REMOVEDIR), 0);
    ASSERT_TRUE(!more || renameat(fd, "next", fd, "d") == 0);
  }
  close(fd);
}

}  // namespace
}  // namespace vtq
