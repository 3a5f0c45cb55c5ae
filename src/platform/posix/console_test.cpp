#include "platform/posix/console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>

namespace vtq {
namespace {

// Everything that can be read from `fd` without waiting.
std::string drain(int fd) {
  std::string text;
  for (;;) {
    pollfd ready = {fd, POLLIN, 0};
    if (poll(&ready, 1, 50) <= 0 || !(ready.revents & POLLIN)) {
      return text;
    }
    char buffer[256];
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got <= 0) {
      return text;
    }
    text.append(buffer, static_cast<std::size_t>(got));
  }
}

struct Pipe {
  Pipe() { EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0); }
  ~Pipe() {
    closeWriter();
    close(fds[0]);
  }
  void closeWriter() {
    if (fds[1] >= 0) {
      close(fds[1]);
      fds[1] = -1;
    }
  }
  int reader() const { return fds[0]; }
  int writer() const { return fds[1]; }
  int fds[2] = {-1, -1};
};

// A pseudo-terminal: the console works on the terminal side, the test types and reads on the
// controller side.
struct Terminal {
  Terminal() {
    controller = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    EXPECT_GE(controller, 0);
    EXPECT_EQ(grantpt(controller), 0);
    EXPECT_EQ(unlockpt(controller), 0);
    terminal = open(ptsname(controller), O_RDWR | O_NOCTTY | O_CLOEXEC);
    EXPECT_GE(terminal, 0);
    struct termios mode;
    tcgetattr(terminal, &mode);
    mode.c_oflag &= ~static_cast<tcflag_t>(OPOST);  // what is written arrives unchanged
    tcsetattr(terminal, TCSANOW, &mode);
  }
  ~Terminal() {
    close(terminal);
    close(controller);
  }
  void type(std::string_view keys) const {
    ASSERT_EQ(write(controller, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }
  struct termios mode() const {
    struct termios current = {};
    tcgetattr(terminal, &current);
    return current;
  }
  int controller = -1;
  int terminal = -1;
};

bool sameMode(const struct termios& a, const struct termios& b) {
  return a.c_lflag == b.c_lflag && a.c_iflag == b.c_iflag && a.c_cc[VMIN] == b.c_cc[VMIN] &&
         a.c_cc[VTIME] == b.c_cc[VTIME];
}

TEST(PosixConsole, OutputThatIsNotATerminalWaitsForAFlush) {
  Pipe output;
  Pipe error;
  PosixConsole console(-1, output.writer(), error.writer());
  EXPECT_FALSE(console.outputIsTerminal());
  console.write("listing\n");
  console.clearScreen();
  EXPECT_EQ(drain(output.reader()), "");
  console.flush();
  EXPECT_EQ(drain(output.reader()), "listing\n");
  console.write(std::string(65536, 'x'));  // a full buffer is written out on its own
  EXPECT_EQ(drain(output.reader()).size(), 65536u);
}

TEST(PosixConsole, OutputToATerminalIsShownAtOnce) {
  Terminal terminal;
  Pipe error;
  PosixConsole console(-1, terminal.terminal, error.writer());
  EXPECT_TRUE(console.outputIsTerminal());
  console.write("OLD.BAK");
  EXPECT_EQ(drain(terminal.controller), "OLD.BAK");
  console.clearScreen();
  EXPECT_EQ(drain(terminal.controller), "\x1b[H\x1b[2J");
}

TEST(PosixConsole, PromptsGoWhereThePersonSeesThem) {
  {  // output to a file, errors to a terminal: the prompt on the terminal, after the output
    Pipe output;
    Terminal terminal;
    PosixConsole console(-1, output.writer(), terminal.terminal);
    console.write("plan\n");
    console.writePrompt("Proceed with scan? ([Y]/N): ");
    EXPECT_EQ(drain(output.reader()), "plan\n");
    EXPECT_EQ(drain(terminal.controller), "Proceed with scan? ([Y]/N): ");
  }
  {  // neither a terminal: the prompt follows the output on standard output
    Pipe output;
    Pipe error;
    PosixConsole console(-1, output.writer(), error.writer());
    console.write("plan\n");
    console.writePrompt("Continue? ([Y]/N): ");
    EXPECT_EQ(drain(output.reader()), "plan\nContinue? ([Y]/N): ");
    EXPECT_EQ(drain(error.reader()), "");
  }
  {  // output a terminal: the prompt there, even when errors go to another terminal
    Terminal output;
    Terminal error;
    PosixConsole console(-1, output.terminal, error.terminal);
    console.writePrompt("Continue? ([Y]/N): ");
    EXPECT_EQ(drain(output.controller), "Continue? ([Y]/N): ");
    EXPECT_EQ(drain(error.controller), "");
  }
}

TEST(PosixConsole, PipedKeysAreBytesAndNeverDiscarded) {
  Pipe input;
  Pipe output;
  PosixConsole console(input.reader(), output.writer(), output.writer());
  ASSERT_EQ(write(input.writer(), "y\n\x03", 3), 3);
  input.closeWriter();
  EXPECT_FALSE(console.keyWaiting());
  EXPECT_EQ(console.readKey(), 'y');
  EXPECT_EQ(console.readKey(), '\n');
  EXPECT_EQ(console.readKey(), 3);
  EXPECT_EQ(console.readKey(), -1);
}

// Waits until the terminal is in single-key mode, as a key read puts it.
bool waitForKeyMode(const Terminal& terminal) {
  for (int tries = 0; tries < 500; ++tries) {
    if (!(terminal.mode().c_lflag & ICANON)) {
      return true;
    }
    usleep(10000);
  }
  return false;
}

TEST(PosixConsole, KeysTypedAheadAreSeenOneByOne) {
  Terminal terminal;
  Pipe output;
  PosixConsole console(terminal.terminal, output.writer(), output.writer());
  const struct termios before = terminal.mode();
  ASSERT_TRUE(before.c_lflag & ICANON);
  EXPECT_FALSE(console.keyWaiting());
  terminal.type("ny");  // no line end: the line buffer alone would hide them
  EXPECT_TRUE(console.keyWaiting());
  EXPECT_EQ(console.readKey(), 'n');
  EXPECT_TRUE(console.keyWaiting());
  EXPECT_EQ(console.readKey(), 'y');
  EXPECT_FALSE(console.keyWaiting());
  EXPECT_TRUE(sameMode(terminal.mode(), before));
}

TEST(PosixConsole, AKeyIsReadUnechoedWithTheSignalKeysOff) {
  Terminal terminal;
  Pipe output;
  PosixConsole console(terminal.terminal, output.writer(), output.writer());
  const struct termios before = terminal.mode();
  for (const char* key : {"\x03", "\r", "q"}) {
    std::thread typist([&] {
      if (waitForKeyMode(terminal)) {
        terminal.type(key);
      }
    });
    const int got = console.readKey();
    typist.join();
    if (key[0] == '\r') {
      EXPECT_TRUE(got == '\r' || got == '\n') << got;
    } else {
      EXPECT_EQ(got, static_cast<unsigned char>(key[0]));  // the interrupt key is a key
    }
    EXPECT_TRUE(sameMode(terminal.mode(), before)) << got;
  }
  EXPECT_EQ(drain(terminal.controller), "");  // nothing was echoed
}

TEST(PosixConsole, ASignalDuringAKeyReadPutsTheTerminalBack) {
  for (int signal : {SIGTERM, SIGHUP, SIGINT}) {
    Terminal terminal;
    const struct termios before = terminal.mode();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      PosixConsole console(terminal.terminal, -1, -1);
      console.readKey();
      _exit(0);
    }
    ASSERT_TRUE(waitForKeyMode(terminal)) << signal;
    kill(child, signal);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << signal << " " << status;
    EXPECT_TRUE(sameMode(terminal.mode(), before)) << signal;
  }
}

}  // namespace
}  // namespace vtq
