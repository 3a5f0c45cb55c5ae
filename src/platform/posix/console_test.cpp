#include "platform/posix/console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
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

TEST(PosixConsole, TheTerminalsWidthIsAskedAtEachCall) {
  Terminal terminal;
  PosixConsole console(-1, terminal.terminal, -1);
  EXPECT_EQ(console.terminalColumns(), 0u);  // a new pseudo-terminal gives no width
  for (unsigned short columns : {30, 132}) {
    struct winsize size = {};
    size.ws_row = 24;
    size.ws_col = columns;
    ASSERT_EQ(ioctl(terminal.controller, TIOCSWINSZ, &size), 0);
    EXPECT_EQ(console.terminalColumns(), columns);  // a resize is seen at once
  }
  Pipe output;
  PosixConsole piped(-1, output.writer(), terminal.terminal);
  EXPECT_EQ(piped.terminalColumns(), 0u);  // standard error's terminal is not where output goes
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

TEST(PosixConsole, TheFirstFailedWriteIsKeptAndEndsTheOutput) {
  {  // a full disk, seen at the flush
    const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    PosixConsole console(-1, full, -1);
    console.write("listing\n");
    EXPECT_EQ(console.writeFailure(), std::nullopt);
    console.flush();
    EXPECT_EQ(console.writeFailure(), std::optional<std::string>("No space left on device"));
    close(full);
  }
  {  // a reader gone, with SIGPIPE ignored: the failure is the first, later writes are dropped
    struct sigaction ignore = {};
    struct sigaction before = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &before);
    Pipe output;
    Pipe error;
    PosixConsole console(-1, output.writer(), error.writer());
    console.write("first\n");
    console.flush();
    EXPECT_EQ(drain(output.reader()), "first\n");
    close(output.fds[0]);
    output.fds[0] = open("/dev/null", O_RDONLY | O_CLOEXEC);  // the destructor closes it
    console.write("second\n");
    console.writePrompt("Continue? ([Y]/N): ");
    EXPECT_EQ(console.writeFailure(), std::optional<std::string>("Broken pipe"));
    console.writeError("vtq: write error: Broken pipe\n");
    EXPECT_EQ(drain(error.reader()), "vtq: write error: Broken pipe\n");
    sigaction(SIGPIPE, &before, nullptr);
  }
  {  // a terminal that takes every write: no failure
    Terminal terminal;
    PosixConsole console(-1, terminal.terminal, -1);
    console.write("x");
    EXPECT_EQ(console.writeFailure(), std::nullopt);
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

TEST(PosixConsole, AKeyIsReadUnechoedWithTheInterruptKeyAsAKey) {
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

TEST(PosixConsole, WhatAKeySendsAtOnceIsOneKey) {
  struct Case {
    const char* sent;
    int key;
  };
  const Case cases[] = {
      {"\x1b[A", 0},       // cursor up
      {"\x1b[15~", 0},     // F5
      {"\x1bOP", 0},       // F1 in application mode
      {"\x1b[[A", 0},      // F1 on the Linux console
      {"\x1by", 0},        // Alt+Y is no yes
      {"\x1b", 0x1b},      // Escape alone
      {"\xC3\xA9", 0xC3},  // a UTF-8 character
      {"y", 'y'},
  };
  for (const Case& c : cases) {
    Terminal terminal;
    Pipe output;
    PosixConsole console(terminal.terminal, output.writer(), output.writer());
    std::thread typist([&] {
      if (waitForKeyMode(terminal)) {
        terminal.type(c.sent);
      }
    });
    EXPECT_EQ(console.readKey(), c.key) << "sent " << c.sent + 1;
    typist.join();
    terminal.type("z");  // what follows the key is the next key
    EXPECT_EQ(console.readKey(), 'z') << "sent " << c.sent + 1;
  }
}

constexpr std::string_view kStopPrompt = "Go? ([Y]/N): ";

// Reads `fd` until what it gave ends with `end`, for at most ten seconds; all it gave.
std::string readUntilEnd(int fd, std::string_view end) {
  std::string text;
  for (int tries = 0; tries < 1000 && !text.ends_with(end); ++tries) {
    pollfd ready = {fd, POLLIN, 0};
    if (poll(&ready, 1, 10) > 0 && (ready.revents & POLLIN)) {
      char buffer[256];
      const ssize_t got = read(fd, buffer, sizeof buffer);
      if (got <= 0) {
        break;
      }
      text.append(buffer, static_cast<std::size_t>(got));
    }
  }
  return text;
}

// A process that writes kStopPrompt and reads a key on `terminal` as its controlling terminal, in a
// process group of its own that is in the foreground, as a shell with job control starts it.
// Returns its id.
pid_t startKeyReader(const Terminal& terminal, int reportFd) {
  const pid_t child = fork();
  if (child == 0) {
    setsid();
    ioctl(terminal.terminal, TIOCSCTTY, 0);
    // A group whose parent is in the same session: a stop is not discarded as in an orphaned one.
    const pid_t reader = fork();
    if (reader == 0) {
      setpgid(0, 0);
      signal(SIGTTOU, SIG_IGN);
      tcsetpgrp(terminal.terminal, getpgrp());
      signal(SIGTTOU, SIG_DFL);
      PosixConsole console(terminal.terminal, terminal.terminal, -1);
      console.writePrompt(kStopPrompt);
      const int key = console.readKey();
      _exit(key == 'y' ? 0 : 1);
    }
    setpgid(reader, reader);
    if (write(reportFd, &reader, sizeof reader) != sizeof reader) {
      _exit(3);
    }
    int status = 0;
    waitpid(reader, &status, 0);
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 2);
  }
  return child;
}

// Waits until process `pid` is stopped (or, with `stopped` false, runs again).
bool waitForStop(pid_t pid, bool stopped) {
  for (int tries = 0; tries < 500; ++tries) {
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    FILE* stat = fopen(path, "r");
    char state = '?';
    if (stat != nullptr) {
      if (fscanf(stat, "%*d (%*[^)]) %c", &state) != 1) {
        state = '?';
      }
      fclose(stat);
    }
    if ((state == 'T') == stopped && state != '?') {
      return true;
    }
    usleep(10000);
  }
  return false;
}

TEST(PosixConsole, AStopAtAKeyReadGivesTheTerminalBackUntilItContinues) {
  Terminal terminal;
  const struct termios before = terminal.mode();
  Pipe report;
  const pid_t session = startKeyReader(terminal, report.writer());
  pid_t reader = 0;
  ASSERT_EQ(read(report.reader(), &reader, sizeof reader), static_cast<ssize_t>(sizeof reader));
  EXPECT_EQ(readUntilEnd(terminal.controller, kStopPrompt), kStopPrompt);
  ASSERT_TRUE(waitForKeyMode(terminal));
  // Each time it continues, the prompt is drawn again over the line the shell left.
  const std::string redrawn = "\r\x1b[K" + std::string(kStopPrompt);
  for (int stop = 0; stop < 2; ++stop) {
    kill(reader, SIGTSTP);
    ASSERT_TRUE(waitForStop(reader, true));
    EXPECT_TRUE(sameMode(terminal.mode(), before));
    kill(reader, SIGCONT);
    ASSERT_TRUE(waitForStop(reader, false));
    EXPECT_EQ(readUntilEnd(terminal.controller, redrawn), redrawn) << stop;
    EXPECT_TRUE(waitForKeyMode(terminal));
    EXPECT_FALSE(terminal.mode().c_lflag & ECHO);
  }
  terminal.type("y");
  int status = 0;
  ASSERT_EQ(waitpid(session, &status, 0), session);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_TRUE(sameMode(terminal.mode(), before));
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
