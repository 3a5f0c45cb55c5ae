#include "platform/posix/readahead.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/run.h"
#include "app/run_state.h"
#include "dos/find.h"
#include "platform/posix/drives.h"
#include "platform/posix/platform.h"
#include "platform/posix/test_directory.h"

namespace vtq {
namespace {

std::string readWhole(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

std::size_t countEntries(const char* directory) {
  std::size_t count = 0;
  if (DIR* list = opendir(directory)) {
    while (const dirent* entry = readdir(list)) {
      count += entry->d_name[0] != '.' ? 1 : 0;
    }
    closedir(list);
  }
  return count;
}

// Reader threads of this process.
std::size_t readerThreads() {
  std::size_t readers = 0;
  if (DIR* tasks = opendir("/proc/self/task")) {
    while (const dirent* task = readdir(tasks)) {
      if (task->d_name[0] != '.' && readWhole(std::string("/proc/self/task/") + task->d_name +
                                              "/comm") == std::string(kReaderName) + "\n") {
        ++readers;
      }
    }
    closedir(tasks);
  }
  return readers;
}

// Reader threads left once the read-ahead was stopped: a joined thread may still be listed by
// the kernel until it has been released, which a loaded machine may take long to do.
std::size_t readerThreadsLeft() {
  std::size_t left = readerThreads();
  for (int wait = 0; left > 0 && wait < 20000; ++wait) {
    usleep(1000);
    left = readerThreads();
  }
  return left;
}

// Reader threads once `expected` have started: each names itself as it starts.
std::size_t readerThreadsStarted(std::size_t expected) {
  std::size_t started = readerThreads();
  for (int wait = 0; started < expected && wait < 20000; ++wait) {
    usleep(1000);
    started = readerThreads();
  }
  return started;
}

// The names of `entries` in find order.
std::string namesInFindOrder(std::vector<FoundEntry> entries) {
  std::sort(entries.begin(), entries.end(),
            [](const FoundEntry& a, const FoundEntry& b) { return nameLess(a.name, b.name); });
  std::string names;
  for (const FoundEntry& entry : entries) {
    names += (names.empty() ? "" : " ") + entry.name;
  }
  return names;
}

DirectoryIdentity identityOf(const std::string& path) {
  struct stat status = {};
  lstat(path.c_str(), &status);
  return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

// Descriptors this process has open (less the one that lists them).
std::size_t descriptorCount() {
  return countEntries("/proc/self/fd") - 1;
}

// What a search printed and what it cost the host.
struct Outcome {
  std::string output;  // without the running time, which varies
  std::uint64_t matches = 0;
  std::uint64_t bytes = 0;
  PosixPlatform::Counters counters;
};

// A temporary tree mapped as drive T, the process's current directory while a test runs.
class PosixReadAheadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    top_ = makeTestDirectory("vtq-readahead");
    ASSERT_FALSE(top_.empty());
    const std::string root = directoryRoot(top_.c_str());  // the path with no link in it
    ASSERT_FALSE(root.empty());
    top_ = root;
    savedDirectory_ = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
      const std::string name = std::string("VTQ_DRIVE_") + letter;
      if (const char* value = std::getenv(name.c_str())) {
        saved_[name] = value;
      }
      unsetenv(name.c_str());
    }
    setenv("VTQ_DRIVE_C", "", 1);
    setenv("VTQ_DRIVE_Z", "", 1);
    setenv("VTQ_DRIVE_T", top_.c_str(), 1);
    ASSERT_EQ(chdir(top_.c_str()), 0);
  }

  void TearDown() override {
    EXPECT_EQ(fchdir(savedDirectory_), 0);
    close(savedDirectory_);
    for (const char* name : {"VTQ_DRIVE_C", "VTQ_DRIVE_Z", "VTQ_DRIVE_T"}) {
      unsetenv(name);
    }
    for (const auto& [name, value] : saved_) {
      setenv(name.c_str(), value.c_str(), 1);
    }
    EXPECT_TRUE(removeTestDirectory(top_));
    for (int run = 1; run <= runs_; ++run) {
      std::remove((top_ + ".out-" + std::to_string(run)).c_str());  // left by a run that failed
    }
  }

  std::string at(const std::string& relative) const { return top_ + "/" + relative; }

  void makeDirectory(const std::string& relative, mode_t mode = 0755) {
    std::string path;
    std::stringstream names(relative);
    for (std::string name; std::getline(names, name, '/');) {
      path += (path.empty() ? "" : "/") + name;
      mkdir(at(path).c_str(), 0755);
    }
    chmodLater(relative, mode);
  }

  void makeFile(const std::string& relative, std::size_t size = 0) {
    const std::size_t slash = relative.rfind('/');
    if (slash != std::string::npos) {
      makeDirectory(relative.substr(0, slash));
    }
    const int fd = open(at(relative).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << relative;
    ASSERT_EQ(ftruncate(fd, static_cast<off_t>(size)), 0);
    close(fd);
  }

  void makeLink(const std::string& target, const std::string& relative) {
    ASSERT_EQ(symlink(target.c_str(), at(relative).c_str()), 0) << relative;
  }

  // Modes that would keep the tree from being built are set once it is complete.
  void chmodLater(const std::string& relative, mode_t mode) {
    if (mode != 0755) {
      modes_.emplace_back(relative, mode);
    }
  }

  void applyModes() {
    for (auto it = modes_.rbegin(); it != modes_.rend(); ++it) {
      ASSERT_EQ(chmod(at(it->first).c_str(), it->second), 0) << it->first;
    }
    modes_.clear();
  }

  // Every kind of entry a walk must tell apart, on a few levels, with names whose find order
  // differs from their byte order, and wide and branching directories.
  void buildMixedTree() {
    makeFile("Readme.TXT", 10);
    makeFile("notes.txt", 20);
    makeFile("_first.txt", 1);
    makeFile("main.c", 30);
    makeFile("util.H", 4);
    makeFile(".hidden.txt", 5);
    makeFile(".git/config.txt", 6);
    makeFile("Src/a.c", 7);
    makeFile("Src/a.txt", 8);
    makeFile("Src/deep/er/est/x.txt", 9);
    makeFile("Src/deep/er/y.h", 11);
    makeFile("src2/z.txt", 12);
    makeFile("_under/u.txt", 13);
    makeFile("Zed/ro/inside.txt", 14);
    makeDirectory("Zed/ro", 0555);  // no write bits: entered like any other
    makeFile("Zed/open/o.c", 15);
    makeFile("locked/secret.txt", 16);
    makeDirectory("locked", 0000);  // entered only by a user who may read it (root)
    makeFile("exec-only/e.txt", 17);
    makeDirectory("exec-only", 0111);
    makeLink("notes.txt", "link.txt");  // a link to a file counts as that file
    makeLink("Src", "SrcLink");         // a link to a directory is never entered
    makeLink("missing.txt", "dangling.txt");
    ASSERT_EQ(mkfifo(at("pipe.txt").c_str(), 0644), 0);
    for (int i = 0; i < 1500; ++i) {
      makeFile("wide/f" + std::to_string(i) + (i % 3 == 0 ? ".txt" : ".dat"), i);
    }
    for (int i = 0; i < 60; ++i) {
      const std::string branch = "branches/b" + std::to_string(i);
      makeFile(branch + "/leaf.txt", i);
      makeFile(branch + "/sub/" + (i % 2 ? "odd.c" : "even.h"), i);
      if (i % 7 == 0) {
        makeFile(branch + "/sub/more/deeper/m.txt", i);
      }
    }
    applyModes();
  }

  // Runs the search of `specs` under the roots of `roots` with `readers` reader threads (0: the
  // plain walk), in listing or byte-count mode, printing to a file.
  Outcome search(int readers, const std::vector<std::string>& specs, bool byteCount,
                 const std::vector<std::string>& roots = {"\\"}, bool readersFirst = false) {
    const std::string outputPath = top_ + ".out-" + std::to_string(++runs_);  // beside the tree
    const int output = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int input = open("/dev/null", O_RDONLY | O_CLOEXEC);
    Outcome outcome;
    {
      PosixPlatform::Options options;
      options.input = input;
      options.output = output;
      options.error = output;
      options.readAheadReaders = readers;
      options.readersFirst = readersFirst;
      PosixPlatform platform(options);
      RunState state;
      state.query.action = byteCount ? Action::kCountBytes : Action::kList;
      for (auto it = specs.rbegin(); it != specs.rend(); ++it) {
        state.query.specList.insertFront(new std::string(*it), -1);
      }
      for (auto it = roots.rbegin(); it != roots.rend(); ++it) {
        state.query.rootList.insertFront(new SearchRoot{'T', *it}, -1);
      }
      EXPECT_TRUE(saveStartLocation(state, platform));
      resolveRoots(state, platform);
      EXPECT_EQ(searchAll(state, platform), 0);
      platform.flush();
      outcome.matches = state.progress.matchCount;
      outcome.bytes = state.progress.byteTotal;
      outcome.counters = platform.counters();
    }
    close(output);
    close(input);
    outcome.output = readWhole(outputPath);
    outcome.output.resize(std::min(outcome.output.size(), outcome.output.find("*- Running")));
    std::remove(outputPath.c_str());
    return outcome;
  }

  // Searches with the plain walk and with several numbers of readers and expects the same
  // output, counts and host calls (reads equal; lookups never more). Left to their timing the
  // readers may have read little or nothing (the walk reads a directory itself when it gets
  // there first); held first, they read every directory below the start of each walk, so that
  // the comparison proves what they read.
  void expectSameAsPlainWalk(const std::vector<std::string>& specs, bool byteCount,
                             const std::vector<std::string>& roots = {"\\"}) {
    const Outcome plain = search(0, specs, byteCount, roots);
    ASSERT_GT(plain.matches, 0u);
    EXPECT_EQ(plain.counters.preparedAhead, 0u);
    EXPECT_EQ(plain.counters.readByWalk, plain.counters.directoryReads);
    for (const auto& [readers, first] :
         {std::pair{1, false}, {2, false}, {8, false}, {1, true}, {4, true}}) {
      const Outcome ahead = search(readers, specs, byteCount, roots, first);
      const std::string label = describe(specs, byteCount, readers) + (first ? ", held first" : "");
      EXPECT_EQ(ahead.output, plain.output) << label;
      EXPECT_EQ(ahead.matches, plain.matches) << label;
      EXPECT_EQ(ahead.bytes, plain.bytes) << label;
      EXPECT_EQ(ahead.counters.directoryReads, plain.counters.directoryReads) << label;
      EXPECT_LE(ahead.counters.entryLookups, plain.counters.entryLookups) << label;
      if (first) {
        EXPECT_GT(ahead.counters.preparedAhead, 0u) << label;
        if (roots.size() == 1 && roots.front() == "\\") {
          EXPECT_EQ(ahead.counters.readByWalk, 1u) << label;  // the start, and nothing below it
        }
      }
    }
  }

  static std::string describe(const std::vector<std::string>& specs, bool byteCount, int readers) {
    std::string text;
    for (const std::string& spec : specs) {
      text += spec + " ";
    }
    return text + (byteCount ? "byte count" : "listing") + ", " + std::to_string(readers) +
           " readers";
  }

  std::string top_;

 private:
  int savedDirectory_ = -1;
  int runs_ = 0;
  std::map<std::string, std::string> saved_;
  std::vector<std::pair<std::string, mode_t>> modes_;
};

TEST_F(PosixReadAheadTest, ListsAndCountsExactlyAsThePlainWalk) {
  buildMixedTree();
  const struct {
    std::vector<std::string> specs;
    bool byteCount;
  } cases[] = {
      {{"*.TXT"}, false},
      {{"*.TXT"}, true},
      {{"*.TXT", "*.C", "*.H"}, false},
      {{"*.TXT", "*.C", "*.H"}, true},
      {{"*.*", "A*.*", "*.TXT"}, false},  // one file matches several specs
      {{"NOTHING.*"}, false},
  };
  for (const auto& c : cases) {
    if (c.specs.front() == "NOTHING.*") {
      const Outcome plain = search(0, c.specs, c.byteCount);
      const Outcome ahead = search(4, c.specs, c.byteCount);
      EXPECT_EQ(ahead.output, plain.output);
      EXPECT_EQ(ahead.matches, 0u);
      continue;
    }
    expectSameAsPlainWalk(c.specs, c.byteCount);
  }
}

TEST_F(PosixReadAheadTest, SeveralRootsAndStartDirectories) {
  buildMixedTree();
  expectSameAsPlainWalk({"*.TXT", "*.C"}, false, {"\\SRC", "\\", "\\branches\\B1", "\\WIDE"});
  // A start directory that does not exist stops the search between the others.
  const Outcome plain = search(0, {"*.TXT"}, false, {"\\SRC", "\\NOPE", "\\"});
  const Outcome ahead = search(8, {"*.TXT"}, false, {"\\SRC", "\\NOPE", "\\"});
  EXPECT_EQ(ahead.output, plain.output);
  EXPECT_NE(plain.output.find("!! Cannot Switch to: [\\NOPE]!!"), std::string::npos)
      << plain.output;
}

TEST_F(PosixReadAheadTest, DeepTreesAndTheirDescriptors) {
  constexpr int kDepth = 3000;
  int fd = open(top_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (int level = 0; level < kDepth; ++level) {
    if (level % 100 == 0) {
      const int file = openat(fd, "here.txt", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
      close(file);
    }
    ASSERT_EQ(mkdirat(fd, "d", 0755), 0) << level;
    const int next = openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    close(fd);
    fd = next;
  }
  close(fd);
  const std::size_t descriptors = descriptorCount();
  ASSERT_EQ(readerThreadsLeft(), 0u);
  expectSameAsPlainWalk({"*.TXT"}, false);
  EXPECT_EQ(descriptorCount(), descriptors);
  EXPECT_EQ(readerThreadsLeft(), 0u);
}

TEST_F(PosixReadAheadTest, AFewDescriptorsAreEnough) {
  buildMixedTree();
  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  const Outcome plain = search(0, {"*.TXT", "*.C"}, false);
  for (rlim_t limit : {32, 26, 22}) {
    struct rlimit low = saved;
    low.rlim_cur = limit;
    // Held first, the readers are known to have read; left to their timing, on a tree this
    // small the walk may read every directory itself before a reader has started.
    for (const bool first : {false, true}) {
      ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
      const Outcome ahead = search(-1, {"*.TXT", "*.C"}, false, {"\\"}, first);
      ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
      EXPECT_EQ(ahead.output, plain.output) << "limit " << limit << (first ? ", held first" : "");
      EXPECT_EQ(ahead.counters.directoryReads, plain.counters.directoryReads) << "limit " << limit;
      if (first && limit == 32) {  // below that, no descriptors are left for readers
        EXPECT_GT(ahead.counters.preparedAhead, 0u) << "limit " << limit;
      }
    }
  }
}

TEST(PosixReadAheadGrowth, AReadWaitedWhenItSleptFarLongerThanItComputed) {
  using std::chrono::microseconds;
  struct Case {
    const char* what;
    ReadSpent read;
    bool waited;
  };
  const microseconds slow(1000);
  const Case cases[] = {
      {"a file server's round trip", {microseconds(1300), microseconds(40), 3, 0}, true},
      {"a cold disk", {microseconds(8000), microseconds(120), 2, 1}, true},
      {"just four times its processor time", {microseconds(2000), microseconds(500), 1, 0}, true},
      {"under four times its processor time", {microseconds(2000), microseconds(501), 1, 0}, false},
      {"a big directory in the cache", {microseconds(5000), microseconds(4800), 0, 0}, false},
      {"preempted on a busy machine", {microseconds(4000), microseconds(60), 0, 1}, false},
      {"preempted more often than it slept", {microseconds(9000), microseconds(60), 1, 2}, false},
      {"a quick wait", {microseconds(999), microseconds(10), 1, 0}, false},
      {"a host that tells nothing", {microseconds(3000), microseconds(0), 0, 0}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(readWaited(c.read, slow), c.waited) << c.what;
  }
}

TEST(PosixReadAheadGrowth, ReadersGrowByHowManyReadsWaited) {
  struct Case {
    std::size_t readers, most;
    std::uint64_t waited, looked;
    std::size_t after;
  };
  const Case cases[] = {
      {2, 64, 0, 16, 2},     // none waited
      {2, 64, 1, 16, 2},     // one in sixteen: a few blocks the cache let go of
      {2, 64, 2, 16, 4},     // one in eight: twice as many
      {2, 64, 7, 16, 4},     //
      {2, 64, 8, 16, 64},    // half of them: the most at once
      {40, 64, 2, 16, 64},   // twice as many, but no more than the most
      {64, 64, 16, 16, 64},  // at the most already
      {3, 1, 16, 16, 3},     // a number fixed by the user (most below it): never more
  };
  for (const Case& c : cases) {
    EXPECT_EQ(readersAfterLook(c.readers, c.most, c.waited, c.looked), c.after)
        << c.readers << " readers of at most " << c.most << ", " << c.waited << " of " << c.looked
        << " waited";
  }
}

TEST(PosixReadAheadLimits, ReadersAndDescriptorsFollowTheLimits) {
  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  const ReadAheadLimits automatic = readAheadLimitsForProcess(-1);
  EXPECT_GE(automatic.readers, 1u);
  EXPECT_LE(automatic.readers, 12u);
  EXPECT_GE(automatic.mostReaders, automatic.readers);
  EXPECT_LE(automatic.mostReaders, 64u);
  EXPECT_EQ(readAheadLimitsForProcess(3).readers, 3u);
  EXPECT_EQ(readAheadLimitsForProcess(3).mostReaders, 0u);  // a number asked for is kept
  EXPECT_EQ(readAheadLimitsForProcess(0).readers, 0u);
  for (rlim_t limit : {64, 32, 24, 16}) {
    struct rlimit low = saved;
    low.rlim_cur = limit;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    const ReadAheadLimits limits = readAheadLimitsForProcess(8);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
    // Whatever is left, every reader and the walk can hold two descriptors at once.
    if (limits.readers > 0) {
      EXPECT_GE(limits.openDirectories, 2 * (limits.readers + 1)) << "limit " << limit;
    }
    EXPECT_LT(limits.openDirectories + descriptorCount(), limit + 1) << "limit " << limit;
  }
}

// The engine on its own, started at the tree's top.
class PosixReadAheadEngineTest : public PosixReadAheadTest {
 protected:
  ino_t inodeOf(const std::string& name) {
    struct stat status = {};
    lstat(at(name).c_str(), &status);
    return status.st_ino;
  }

  std::unique_ptr<ReadAhead> start(unsigned readers, bool readersFirst = false) {
    ReadAheadLimits limits;
    limits.readers = readers;
    limits.readersFirst = readersFirst;
    return start(limits);
  }

  std::unique_ptr<ReadAhead> start(const ReadAheadLimits& limits,
                                   std::vector<std::string> specs = {"*.TXT"}) {
    struct stat status;
    EXPECT_EQ(stat(top_.c_str(), &status), 0);
    patterns_.clear();
    for (const std::string& spec : specs) {
      patterns_.emplace_back(spec);
    }
    return std::make_unique<ReadAhead>(open(top_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC),
                                       status.st_dev, patterns_, limits);
  }

  // The names of the listing of the walk's directory, in find order; "(taken)" when it was
  // handed over before.
  static std::string names(ReadAhead& readAhead) {
    FoundEntries taken;
    if (!readAhead.takeListing(readAhead.current(), taken)) {
      return "(taken)";
    }
    taken.sortInFindOrder();
    std::string found;
    for (const FoundEntry& entry : taken.expanded()) {
      found += (found.empty() ? "" : " ") + entry.name;
    }
    return found;
  }

  static ReadAhead::Entry enter(ReadAhead& readAhead, std::string_view name) {
    AheadNode* entered = nullptr;
    const ReadAhead::Entry entry = readAhead.enter(name, entered);
    EXPECT_EQ(entered != nullptr, entry == ReadAhead::Entry::kEntered) << name;
    if (entered != nullptr) {
      EXPECT_EQ(entered, &readAhead.current()) << name;
      EXPECT_EQ(entered->name, name);
    }
    return entry;
  }

  static void leave(ReadAhead& readAhead) {
    ASSERT_NE(readAhead.current().up(), nullptr);
    readAhead.leaveTo(*readAhead.current().up());
  }

 private:
  std::vector<WildcardPattern> patterns_;
};

#ifdef __linux__
// Slots in this process's descriptor table (its FDSize), or 0 where the host does not say.
std::size_t descriptorTableSize() {
  std::istringstream status(readWhole("/proc/self/status"));
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("FDSize:", 0) == 0) {
      return std::strtoul(line.c_str() + 7, nullptr, 10);
    }
  }
  return 0;
}

TEST_F(PosixReadAheadEngineTest, TheDescriptorTableIsGrownBeforeTheReadersStart) {
  // Grown while readers share it, the table would stall every thread for a grace period.
  makeFile("a/one.txt");
  applyModes();
  ReadAheadLimits limits;
  limits.readers = 2;
  limits.openDirectories = 400;  // beyond the 256 slots a shell's child often starts with
  const std::size_t needed = descriptorCount() + limits.openDirectories;
  struct rlimit files;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &files), 0);
  if (files.rlim_cur != RLIM_INFINITY && files.rlim_cur < needed + 64) {
    GTEST_SKIP() << "RLIMIT_NOFILE " << files.rlim_cur << " holds no such table";
  }
  auto readAhead = start(limits);
  EXPECT_GE(descriptorTableSize(), needed);
}
#endif

TEST_F(PosixReadAheadEngineTest, ReadersGrowWhileReadingIsSlowAndNotOtherwise) {
  // Enough directories that reads are still to come after the first growth (the walk looks
  // at every 16th read).
  std::vector<std::string> names;
  for (int i = 0; i < 300; ++i) {
    names.push_back("d" + std::to_string(100 + i));
    makeFile(names.back() + "/one.txt");
  }
  applyModes();
  for (const bool slow : {false, true}) {
    SCOPED_TRACE(slow ? "every read slow" : "no read slow");
    ASSERT_EQ(readerThreadsLeft(), 0u);
    ReadAheadLimits limits;
    limits.readers = 1;
    limits.mostReaders = 3;
    limits.aheadDirectories = 2;  // reads go on while the walk goes on
    limits.slowRead = slow ? std::chrono::microseconds(0) : std::chrono::hours(1);
    limits.slowMeansWaiting = false;  // the tree is in the cache
    auto readAhead = start(limits);
    for (const std::string& name : names) {
      ASSERT_EQ(enter(*readAhead, name), ReadAhead::Entry::kEntered) << name;
      leave(*readAhead);
    }
    EXPECT_EQ(readerThreadsStarted(slow ? 3 : 1), slow ? 3u : 1u);
    readAhead.reset();
  }
  EXPECT_EQ(readerThreadsLeft(), 0u);
}

TEST_F(PosixReadAheadEngineTest, HandsOverEachDirectoryInTheWalksOrder) {
  makeFile("a/one.txt");
  makeFile("a/Two.TXT");
  makeFile("a/other.c");
  makeFile("a/inner/three.txt");
  makeDirectory("a/.hid");
  makeFile("b/four.txt");
  makeFile("top.txt");
  makeDirectory("ghost");
  applyModes();
  // With no reader (no thread to be had) the walk reads every directory itself.
  for (unsigned readers : {3u, 0u}) {
    SCOPED_TRACE("readers " + std::to_string(readers));
    ASSERT_EQ(readerThreadsLeft(), 0u);
    // Readers held first have read the whole tree before the walk takes a step.
    auto readAhead = start(readers, true);
    EXPECT_EQ(readerThreadsStarted(readers), readers);
    EXPECT_EQ(names(*readAhead), "a b ghost top.txt");  // the start, read at once
    EXPECT_EQ(names(*readAhead), "(taken)");            // once
    if (readers == 0) {
      ASSERT_EQ(rmdir(at("ghost").c_str()), 0);  // gone before anyone has read it
    }

    ASSERT_EQ(enter(*readAhead, "a"), ReadAhead::Entry::kEntered);
    EXPECT_EQ(readAhead->current().inode, inodeOf("a"));
    EXPECT_EQ(readAhead->current().depth, 1u);
    // Every directory (.hid, which is not entered, too), and the files that match.
    EXPECT_EQ(names(*readAhead), ".hid inner one.txt Two.TXT");
    EXPECT_EQ(enter(*readAhead, ".hid"), ReadAhead::Entry::kNotExpected);  // never entered
    ASSERT_EQ(enter(*readAhead, "inner"), ReadAhead::Entry::kEntered);
    EXPECT_EQ(names(*readAhead), "three.txt");
    readAhead->leaveTo(readAhead->root());
    EXPECT_EQ(&readAhead->current(), &readAhead->root());

    ASSERT_EQ(enter(*readAhead, "b"), ReadAhead::Entry::kEntered);
    EXPECT_EQ(names(*readAhead), "four.txt");
    leave(*readAhead);
    if (readers == 0) {
      EXPECT_EQ(enter(*readAhead, "ghost"), ReadAhead::Entry::kFailed);
    }
    const ReadAhead::Counters counters = readAhead->counters();
    // The start on the walk's thread; a, inner, b and ghost by the readers, or a, inner and b
    // by the walk when it has none (ghost is gone by then); .hid is never read.
    EXPECT_EQ(counters.readerReads, readers == 0 ? 0u : 4u);
    EXPECT_EQ(counters.walkReads, readers == 0 ? 4u : 1u);
    readAhead.reset();
    EXPECT_EQ(readerThreadsLeft(), 0u);
  }
}

TEST_F(PosixReadAheadEngineTest, OneListingHoldsEveryPatternsMatches) {
  makeFile("a/one.txt");
  makeFile("a/two.c");
  makeFile("a/three.h");
  makeFile("a/four.exe");
  makeFile("top.c");
  makeFile("top.txt");
  ReadAheadLimits limits;
  limits.readers = 0;
  auto readAhead = start(limits, {"*.TXT", "*.C", "*.H"});
  EXPECT_EQ(names(*readAhead), "a top.c top.txt");
  ASSERT_EQ(enter(*readAhead, "a"), ReadAhead::Entry::kEntered);
  EXPECT_EQ(names(*readAhead), "one.txt three.h two.c");
}

// A directory the parent's listing showed, replaced by another before the walk's reader opens
// it: it is not read as if it were the one listed.
TEST_F(PosixReadAheadEngineTest, ADirectoryReplacedSinceItWasListedIsNotPrepared) {
  makeFile("a/a.txt");
  makeFile("c/c.txt");
  makeFile("d/d.txt");
  auto readAhead = start(0);  // the walk reads each directory as it gets there
  EXPECT_EQ(names(*readAhead), "a c d");
  ASSERT_EQ(rename(at("c").c_str(), at("c.old").c_str()), 0);
  makeFile("c/planted.txt");
  ASSERT_EQ(enter(*readAhead, "a"), ReadAhead::Entry::kEntered);
  leave(*readAhead);
  EXPECT_EQ(enter(*readAhead, "c"), ReadAhead::Entry::kFailed);
  ASSERT_EQ(enter(*readAhead, "d"), ReadAhead::Entry::kEntered);
  EXPECT_EQ(names(*readAhead), "d.txt");
}

// The walk opens an ancestor again from one above it, by name: that is the directory on its
// path, not a new one; one it has left is on it no more.
TEST_F(PosixReadAheadEngineTest, TheWalksPathIsKnownByNodeAndSerial) {
  makeFile("a/b/c/x.txt");
  makeFile("d/y.txt");
  auto readAhead = start(2);
  AheadNode& root = readAhead->root();
  ASSERT_EQ(enter(*readAhead, "a"), ReadAhead::Entry::kEntered);
  AheadNode* a = &readAhead->current();
  const std::uint64_t serial = a->serial;
  ASSERT_EQ(enter(*readAhead, "b"), ReadAhead::Entry::kEntered);
  AheadNode* b = &readAhead->current();
  ASSERT_EQ(enter(*readAhead, "c"), ReadAhead::Entry::kEntered);
  EXPECT_EQ(readAhead->pathChild(root, "a"), a);
  EXPECT_EQ(readAhead->pathChild(*a, "b"), b);
  EXPECT_EQ(readAhead->pathChild(root, "d"), nullptr);
  EXPECT_EQ(readAhead->pathChild(readAhead->current(), "x"), nullptr);
  EXPECT_EQ(readAhead->onPath(a, serial), a);
  EXPECT_EQ(readAhead->onPath(a, serial + 1), nullptr);
  readAhead->leaveTo(root);
  EXPECT_EQ(readAhead->onPath(a, serial), nullptr);
  EXPECT_EQ(readAhead->onPath(&root, root.serial), &root);
  ASSERT_EQ(enter(*readAhead, "d"), ReadAhead::Entry::kEntered);
  EXPECT_EQ(names(*readAhead), "y.txt");
}

TEST_F(PosixReadAheadEngineTest, StopsAtOnceWhereverTheWalkIs) {
  for (int i = 0; i < 300; ++i) {
    const std::string name = "d" + std::to_string(100 + i);
    for (int j = 0; j < 20; ++j) {
      makeFile(name + "/s" + std::to_string(j) + "/f.txt");
    }
  }
  const std::size_t descriptors = descriptorCount();
  ASSERT_EQ(readerThreadsLeft(), 0u);
  for (int depth : {0, 1, 2}) {
    auto readAhead = start(8);
    if (depth >= 1) {
      ASSERT_EQ(enter(*readAhead, "d100"), ReadAhead::Entry::kEntered);
    }
    if (depth >= 2) {
      ASSERT_EQ(enter(*readAhead, "s0"), ReadAhead::Entry::kEntered);
    }
    readAhead.reset();  // the readers may be anywhere in the tree
    EXPECT_EQ(readerThreadsLeft(), 0u) << depth;
    EXPECT_EQ(descriptorCount(), descriptors) << depth;
  }
}

TEST_F(PosixReadAheadEngineTest, SkippedDirectoriesAreDroppedAndTheRestStillComes) {
  for (const char* name : {"a", "b", "c", "d"}) {
    makeFile(std::string(name) + "/x/" + name + ".txt");
  }
  auto readAhead = start(2);
  ASSERT_EQ(enter(*readAhead, "c"), ReadAhead::Entry::kEntered);  // a and b passed by
  ASSERT_EQ(enter(*readAhead, "x"), ReadAhead::Entry::kEntered);
  EXPECT_EQ(names(*readAhead), "c.txt");
  readAhead->leaveTo(readAhead->root());
  EXPECT_EQ(enter(*readAhead, "a"), ReadAhead::Entry::kNotExpected);  // behind the walk
  ASSERT_EQ(enter(*readAhead, "d"), ReadAhead::Entry::kEntered);
  ASSERT_EQ(enter(*readAhead, "x"), ReadAhead::Entry::kEntered);
  EXPECT_EQ(names(*readAhead), "d.txt");
}

// A walk by the host's calls alone, as the walker makes them: one listing per directory, the
// plain subdirectories entered in find order by their parent's handle and the listed identity,
// each handle let go once its directory is done. Returns every directory's path and the names
// of its listing, in the walk's order.
std::string walkByHandles(Platform& platform, const DirectoryHandle& start,
                          const std::vector<WildcardPattern>& patterns, bool runsCommands = false) {
  struct Level {
    DirectoryHandle handle;
    std::string path;
    std::vector<FoundEntry> subdirectories;
    std::size_t next = 0;
  };
  std::string walked;
  std::vector<Level> levels;
  const auto visit = [&](DirectoryHandle handle, std::string path) {
    DirectoryListing listing = platform.listDirectory(*handle, patterns);
    walked += path + ":";
    std::vector<FoundEntry> subdirectories;
    const std::vector<FoundEntry> entries = listing.entries.expanded();
    for (const FoundEntry* entry : searchListing(entries, nullptr, kDirectory)) {
      if (isEnteredByWalk(*entry)) {
        subdirectories.push_back(*entry);
      }
    }
    for (std::size_t spec = 0; spec < patterns.size(); ++spec) {
      for (const FoundEntry* file : searchListing(entries, &patterns[spec], 0)) {
        walked += " " + file->name;
      }
    }
    walked += listing.failure ? " (" + listing.failure->reason + ")\n" : "\n";
    levels.push_back({std::move(handle), std::move(path), std::move(subdirectories), 0});
  };
  platform.beginWalk({start.get(), &patterns, runsCommands});
  visit(start, "");
  while (!levels.empty()) {
    Level& level = levels.back();
    if (level.next == level.subdirectories.size()) {
      levels.pop_back();
      continue;
    }
    const FoundEntry& child = level.subdirectories[level.next++];
    OpenedDirectory opened =
        platform.openChild(*level.handle, child.name, LinkRule::kNotFollowed, child.identity);
    if (!opened.directory) {
      walked += level.path + "/" + child.name + ": " + opened.failure->reason + "\n";
      continue;
    }
    visit(std::move(opened.directory), level.path + "/" + child.name);
  }
  platform.endWalk();
  return walked;
}

// A platform on drive T:, writing to /dev/null.
class PosixReadAheadHostTest : public PosixReadAheadTest {
 protected:
  void TearDown() override {
    platform_.reset();
    if (output_ >= 0) {
      close(output_);
    }
    PosixReadAheadTest::TearDown();
  }

  PosixPlatform& platform(int readers, bool readersFirst = false) {
    platform_.reset();
    if (output_ < 0) {
      output_ = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    }
    PosixPlatform::Options options;
    options.output = output_;
    options.error = output_;
    options.readAheadReaders = readers;
    options.readersFirst = readersFirst;
    platform_ = std::make_unique<PosixPlatform>(options);
    return *platform_;
  }

  DirectoryHandle open(PosixPlatform& host, const std::vector<const char*>& names) {
    OpenedDirectory at = host.openDriveRoot('T' - 'A');
    for (const char* name : names) {
      EXPECT_TRUE(at.directory != nullptr) << name;
      if (!at.directory) {
        return nullptr;
      }
      at = host.openChild(*at.directory, name, LinkRule::kFollowed);
    }
    return at.directory;
  }

  std::vector<WildcardPattern> patterns_ = {WildcardPattern("*.TXT"), WildcardPattern("*.C")};

 private:
  std::unique_ptr<PosixPlatform> platform_;
  int output_ = -1;
};

// For every start directory: the same walk, whoever reads it, and no reader outlives it;
// readers held first read every directory below the start.
TEST_F(PosixReadAheadHostTest, AWalkByHandlesSeesWhatThePlainHostSees) {
  buildMixedTree();
  const std::vector<std::vector<const char*>> starts = {{}, {"Src"}, {"branches", "b1"}};
  for (const std::vector<const char*>& start : starts) {
    const std::string label = start.empty() ? "\\" : start.back();
    PosixPlatform& plainHost = platform(0);
    const std::string plain = walkByHandles(plainHost, open(plainHost, start), patterns_);
    const std::uint64_t plainReads = plainHost.counters().directoryReads;
    for (const auto& [readers, first] : {std::pair{1, false}, {4, false}, {1, true}, {4, true}}) {
      SCOPED_TRACE(label + ", " + std::to_string(readers) + " readers" +
                   (first ? ", held first" : ""));
      PosixPlatform& host = platform(readers, first);
      const std::string ahead = walkByHandles(host, open(host, start), patterns_);
      EXPECT_EQ(ahead, plain);
      EXPECT_EQ(readerThreadsLeft(), 0u);
      EXPECT_EQ(host.counters().directoryReads, plainReads);
      if (first) {
        EXPECT_EQ(host.counters().readByWalk, 1u);  // the start
        EXPECT_EQ(host.counters().preparedAhead, plainReads - 1);
      }
    }
  }
}

// The walk enters a subdirectory with the identity it expects; when that is not the directory
// the readers prepared under the name (replaced after they read it), what they read is not
// handed over for it: the host opens what stands there now and checks that itself.
TEST_F(PosixReadAheadHostTest, AnExpectedIdentityOtherThanTheReadersOneIsCheckedOnDisk) {
  const struct {
    const char* label;
    bool expectsTheNewOne;  // else another directory altogether
  } cases[] = {{"the directory that stands there now", true}, {"another directory", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_TRUE(removeTestDirectory(at("one")) && removeTestDirectory(at("two")));
    makeFile("one/old.txt");
    makeFile("two/x.txt");
    PosixPlatform& host = platform(2, true);  // the readers have read "one" before the walk steps
    const DirectoryHandle root = open(host, {});
    host.beginWalk({root.get(), &patterns_, false});
    ASSERT_EQ(namesInFindOrder(host.listDirectory(*root, patterns_).entries.expanded()), "one two");
    ASSERT_EQ(rename(at("one").c_str(), at("two/one.old").c_str()), 0);
    makeFile("one/planted.txt");
    const DirectoryIdentity expected = identityOf(at(c.expectsTheNewOne ? "one" : "two"));
    const OpenedDirectory one = host.openChild(*root, "one", LinkRule::kNotFollowed, expected);
    if (c.expectsTheNewOne) {
      ASSERT_TRUE(one.directory != nullptr);
      EXPECT_EQ(one.identity, expected);
      EXPECT_EQ(namesInFindOrder(host.listDirectory(*one.directory, patterns_).entries.expanded()),
                "planted.txt");
    } else {
      ASSERT_EQ(one.directory, nullptr);
      EXPECT_EQ(one.failure->reason, "moved or replaced while it was searched");
    }
    host.endWalk();
  }
}

// The readers answer only the walk they prepared: a listing for other patterns, a directory
// they did not prepare, a link followed, a second listing, a command, each ends them, and the
// host answers it as it would have without them.
TEST_F(PosixReadAheadHostTest, AnyOtherCallEndsTheReadersAndIsAnsweredDirectly) {
  buildMixedTree();
  const std::vector<WildcardPattern> others = {WildcardPattern("*.H")};
  enum Departure { kOtherPatterns, kListedAgain, kLinkFollowed, kCommand, kNotPlain };
  for (Departure departure : {kOtherPatterns, kListedAgain, kLinkFollowed, kCommand, kNotPlain}) {
    SCOPED_TRACE(departure);
    PosixPlatform& host = platform(4);
    const DirectoryHandle root = open(host, {});
    host.beginWalk({root.get(), &patterns_, false});
    ASSERT_GT(host.listDirectory(*root, patterns_).entries.size(), 0u);
    const OpenedDirectory src =
        host.openChild(*root, "Src", LinkRule::kNotFollowed, DirectoryIdentity{});
    ASSERT_TRUE(src.directory != nullptr);
    ASSERT_EQ(readerThreadsStarted(4), 4u);
    const std::uint64_t reads = host.counters().readByWalk;
    switch (departure) {
      case kOtherPatterns: {
        const DirectoryListing listing = host.listDirectory(*src.directory, others);
        EXPECT_EQ(listing.entries.size(), 1u);  // deep
        break;
      }
      case kListedAgain: {
        ASSERT_EQ(host.listDirectory(*src.directory, patterns_).entries.size(), 3u);
        EXPECT_EQ(host.listDirectory(*src.directory, patterns_).entries.size(), 3u);
        break;
      }
      case kLinkFollowed: {
        const OpenedDirectory deep =
            host.openChild(*src.directory, "deep", LinkRule::kFollowed, DirectoryIdentity{});
        ASSERT_TRUE(deep.directory != nullptr);
        EXPECT_EQ(host.listDirectory(*deep.directory, patterns_).entries.size(), 1u);
        break;
      }
      case kCommand:
        EXPECT_TRUE(host.runCommand("touch ran.txt", *src.directory));
        EXPECT_EQ(access(at("Src/ran.txt").c_str(), F_OK), 0);
        break;
      case kNotPlain: {
        const OpenedDirectory hidden = host.openChild(*root, ".git", LinkRule::kNotFollowed);
        ASSERT_TRUE(hidden.directory != nullptr);
        EXPECT_EQ(host.listDirectory(*hidden.directory, patterns_).entries.size(), 1u);
        break;
      }
    }
    EXPECT_EQ(readerThreadsLeft(), 0u);
    EXPECT_GE(host.counters().readByWalk, reads + (departure == kCommand ? 0 : 1));
    // Whatever the readers prepared is read directly from now on, from where the walk stands.
    const OpenedDirectory deep = host.openChild(*src.directory, "deep", LinkRule::kNotFollowed);
    ASSERT_TRUE(deep.directory != nullptr);
    const OpenedDirectory er = host.openChild(*deep.directory, "er", LinkRule::kNotFollowed);
    ASSERT_TRUE(er.directory != nullptr);
    const DirectoryListing listing = host.listDirectory(*er.directory, others);
    ASSERT_EQ(listing.entries.size(), 2u);  // est and y.h
    host.endWalk();
  }
}

// Handles the readers prepared hold no descriptor; once the walk is over they still name their
// directories, opened by name from the nearest open one when something needs them, and checked
// to be the directory that was listed there.
TEST_F(PosixReadAheadHostTest, PreparedHandlesOutliveTheirWalk) {
  buildMixedTree();
  PosixPlatform& host = platform(4);
  const DirectoryHandle root = open(host, {});
  host.beginWalk({root.get(), &patterns_, false});
  const std::size_t descriptors = descriptorCount();
  std::vector<DirectoryHandle> path = {root};
  for (const char* name : {"Src", "deep", "er"}) {
    const std::vector<FoundEntry> entries =
        host.listDirectory(*path.back(), patterns_).entries.expanded();
    const auto child = std::find_if(entries.begin(), entries.end(),
                                    [&](const FoundEntry& entry) { return entry.name == name; });
    ASSERT_NE(child, entries.end()) << name;
    const OpenedDirectory opened =
        host.openChild(*path.back(), name, LinkRule::kNotFollowed, child->identity);
    ASSERT_TRUE(opened.directory != nullptr) << name;
    path.push_back(opened.directory);
  }
  EXPECT_LE(descriptorCount(), descriptors + 16);  // the readers' budget
  EXPECT_EQ(readerThreadsStarted(4), 4u);  // still reading: nothing departed from their walk
  host.endWalk();
  EXPECT_EQ(readerThreadsLeft(), 0u);
  const std::uint64_t reads = host.counters().directoryReads;
  const DirectoryListing er = host.listDirectory(*path.back(), {WildcardPattern("*.H")});
  EXPECT_EQ(namesInFindOrder(er.entries.expanded()), "est y.h");
  EXPECT_EQ(host.counters().directoryReads, reads + 1);
  EXPECT_TRUE(host.runCommand("touch ran.txt", *path[1]));
  EXPECT_EQ(access(at("Src/ran.txt").c_str(), F_OK), 0);
  // Replaced since, before anything opened it: the prepared handle is not taken for what stands
  // at its name now, nor is its name taken for it by the directory above.
  ASSERT_EQ(rename(at("Src/deep").c_str(), at("deep.old").c_str()), 0);
  makeFile("Src/deep/er/planted.h");
  const DirectoryListing deep = host.listDirectory(*path[2], {WildcardPattern("*.H")});
  ASSERT_TRUE(deep.failure.has_value());
  EXPECT_EQ(deep.failure->kind, EntryFailureKind::kTreeChanged);
  EXPECT_EQ(deep.failure->reason, "moved or replaced while it was searched");
  EXPECT_EQ(deep.failure->hostPath, at("Src/deep"));
  EXPECT_FALSE(host.runCommand("touch ran.txt", *path[2]));
  EXPECT_EQ(host.lastCommandFailure(), "moved or replaced while it was searched");
  const OpenedDirectory again =
      host.openChild(*path[1], "deep", LinkRule::kNotFollowed, identityOf(at("deep.old")));
  ASSERT_EQ(again.directory, nullptr);
  EXPECT_EQ(again.failure->reason, "moved or replaced while it was searched");
  // One opened before the move still names its directory.
  EXPECT_EQ(
      namesInFindOrder(host.listDirectory(*path[3], {WildcardPattern("*.H")}).entries.expanded()),
      "est y.h");
}

}  // namespace
}  // namespace vtq
