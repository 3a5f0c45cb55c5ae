#include "platform/posix/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "platform/posix/test_directory.h"

namespace vtq {
namespace {

// A temporary directory holding a shell that notes each start in "shell-ran" before handing the
// line to /bin/sh, and PATH put back afterwards.
class RunCommandLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    top_ = makeTestDirectory("vtq-process");
    ASSERT_FALSE(top_.empty());
    const char* path = std::getenv("PATH");
    savedPath_ = path != nullptr ? std::optional<std::string>(path) : std::nullopt;
    write("shell", "#!/bin/sh\necho x >> " + at("shell-ran") + "\nexec /bin/sh \"$@\"\n", 0755);
    ASSERT_EQ(mkdir(at("work").c_str(), 0755), 0);
    directory_ = open(at("work").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(directory_, 0);
  }

  void TearDown() override {
    if (savedPath_) {
      setenv("PATH", savedPath_->c_str(), 1);
    }
    close(directory_);
    EXPECT_TRUE(removeTestDirectory(top_));
  }

  std::string at(const std::string& relative) const { return top_ + "/" + relative; }

  void write(const std::string& relative, const std::string& text, mode_t mode) {
    std::ofstream(at(relative)) << text;
    chmod(at(relative).c_str(), mode);
  }

  std::string read(const std::string& relative) const {
    std::ifstream file(at(relative));
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }

  bool exists(const std::string& relative) const { return access(at(relative).c_str(), F_OK) == 0; }

  bool run(const std::string& line) {
    return runCommandLine(at("shell"), line, directory_).started();
  }

  std::string top_;
  std::optional<std::string> savedPath_;
  int directory_ = -1;
};

TEST_F(RunCommandLineTest, StartsAPlainProgramWithoutTheShell) {
  ASSERT_TRUE(run("touch 'a b' c"));
  EXPECT_TRUE(exists("work/a b"));
  EXPECT_TRUE(exists("work/c"));
  EXPECT_FALSE(exists("shell-ran"));
}

TEST_F(RunCommandLineTest, HandsEveryOtherLineToTheShell) {
  const char* const lines[] = {"echo x > echoed", "touch a; touch b", "touch $HOME/../x",
                               "A=1 touch d", "no-such-program-anywhere"};
  std::string starts;
  for (const char* line : lines) {
    ASSERT_TRUE(run(line)) << line;
    starts += "x\n";
    EXPECT_EQ(read("shell-ran"), starts) << line;
  }
}

TEST_F(RunCommandLineTest, AProgramThatCannotBeStartedDirectlyGoesToTheShell) {
  // No "#!": only the shell runs such a file, as a script of its own.
  write("script", "touch from-script\n", 0755);
  setenv("PATH", (top_ + ":" + savedPath_.value_or("/usr/bin:/bin")).c_str(), 1);
  ASSERT_TRUE(run("script"));
  EXPECT_TRUE(exists("work/from-script"));
  EXPECT_EQ(read("shell-ran"), "x\n");
}

TEST_F(RunCommandLineTest, ARelativePathDirectoryLeavesTheSearchToTheShell) {
  setenv("PATH", ("bin:" + savedPath_.value_or("/usr/bin:/bin")).c_str(), 1);
  ASSERT_TRUE(run("touch e"));
  EXPECT_TRUE(exists("work/e"));
  EXPECT_EQ(read("shell-ran"), "x\n");
}

TEST_F(RunCommandLineTest, ADirectStartTooLongIsNotTriedAgainThroughTheShell) {
  // With a stack of 512 KiB the kernel gives arguments and environment 128 KiB: 14,000 words
  // of one letter cost 140 KB as words, but the shell could take them as one 28 KB argument
  // (and then fail to start touch with them).
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_STACK, &saved), 0);
  rlimit small = saved;
  small.rlim_cur = 512 * 1024;
  ASSERT_EQ(setrlimit(RLIMIT_STACK, &small), 0);
  std::string line = "touch";
  for (int i = 0; i < 14000; ++i) {
    line += " n";
  }
  const CommandStart start = runCommandLine(at("shell"), line, directory_);
  setrlimit(RLIMIT_STACK, &saved);
  EXPECT_EQ(start.error, E2BIG);
  EXPECT_FALSE(exists("shell-ran"));
}

TEST_F(RunCommandLineTest, TellsAShellThatCouldNotStartItsProgramFromAProgramsOwnStatus) {
  const CommandStart missing = runCommandLine(at("shell"), "no-such-program-anywhere", directory_);
  EXPECT_TRUE(missing.started());
  EXPECT_TRUE(missing.programNotStarted);  // 127 from the shell
  const CommandStart own = runCommandLine(at("shell"), "sh -c 'exit 127'", directory_);
  EXPECT_TRUE(own.started());
  EXPECT_FALSE(own.programNotStarted);  // started directly: the status is the program's
  const CommandStart ran = runCommandLine(at("shell"), "true; true", directory_);
  EXPECT_FALSE(ran.programNotStarted);
}

TEST_F(RunCommandLineTest, NothingRunsWhenTheShellCannotStart) {
  EXPECT_EQ(runCommandLine(at("no-such-shell"), "touch ran", directory_).error, ENOENT);
  EXPECT_FALSE(exists("work/ran"));
}

}  // namespace
}  // namespace vtq
