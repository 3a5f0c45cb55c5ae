#include "platform/posix/console.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>

namespace vtq {
namespace {

constexpr std::size_t kBufferLimit = 64 * 1024;

// Signals whose default action ends the process; while a key is awaited each of them first puts
// the terminal's mode back.
constexpr std::array<int, 11> kEndingSignals = {SIGHUP,  SIGINT,    SIGQUIT, SIGTERM,
                                                SIGALRM, SIGUSR1,   SIGUSR2, SIGXCPU,
                                                SIGXFSZ, SIGVTALRM, SIGPROF};

// What the signal handler needs: only plain data, set before the handler is installed.
volatile std::sig_atomic_t gRestoreFd = -1;
struct termios gRestoreMode;

extern "C" void restoreTerminalAndEnd(int signal) {
  if (gRestoreFd >= 0) {
    tcsetattr(gRestoreFd, TCSANOW, &gRestoreMode);
  }
  struct sigaction standard = {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  sigaction(signal, &standard, nullptr);
  raise(signal);  // delivered with the default action once the handler returns
}

// Puts a terminal into single-key mode (not canonical, no echo, no signal keys, one byte at a
// time) for the lifetime of the object, with the handlers that undo it if a signal ends the
// process meanwhile.
class KeyMode {
 public:
  explicit KeyMode(int fd) : fd_(fd) {
    if (tcgetattr(fd, &saved_) != 0) {
      return;
    }
    gRestoreMode = saved_;
    gRestoreFd = fd;
    installHandlers();
    struct termios raw = saved_;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    active_ = tcsetattr(fd, TCSANOW, &raw) == 0;
    if (!active_) {
      uninstallHandlers();
    }
  }

  ~KeyMode() {
    if (!active_) {
      return;
    }
    tcsetattr(fd_, TCSANOW, &saved_);
    uninstallHandlers();
  }

  KeyMode(const KeyMode&) = delete;
  KeyMode& operator=(const KeyMode&) = delete;

 private:
  void installHandlers() {
    struct sigaction handler = {};
    handler.sa_handler = restoreTerminalAndEnd;
    sigemptyset(&handler.sa_mask);
    for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
      sigaction(kEndingSignals[i], nullptr, &previous_[i]);
      // A signal the process ignores (nohup) stays ignored; one with a handler keeps it.
      if (previous_[i].sa_handler == SIG_DFL && !(previous_[i].sa_flags & SA_SIGINFO)) {
        sigaction(kEndingSignals[i], &handler, nullptr);
        replaced_[i] = true;
      }
    }
  }

  void uninstallHandlers() {
    for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
      if (replaced_[i]) {
        sigaction(kEndingSignals[i], &previous_[i], nullptr);
        replaced_[i] = false;
      }
    }
    gRestoreFd = -1;
  }

  int fd_;
  bool active_ = false;
  struct termios saved_ = {};
  std::array<struct sigaction, kEndingSignals.size()> previous_ = {};
  std::array<bool, kEndingSignals.size()> replaced_ = {};
};

void writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written > 0) {
      text.remove_prefix(static_cast<std::size_t>(written));
    } else if (written < 0 && errno == EAGAIN) {
      pollfd ready = {fd, POLLOUT, 0};
      poll(&ready, 1, -1);
    } else if (!(written < 0 && errno == EINTR)) {
      return;  // the output is gone (closed pipe, full disk): nothing more can be shown
    }
  }
}

int readByte(int fd) {
  unsigned char byte;
  for (;;) {
    const ssize_t got = ::read(fd, &byte, 1);
    if (got == 1) {
      return byte;
    }
    if (got == 0 || errno != EINTR) {
      return -1;
    }
  }
}

}  // namespace

PosixConsole::PosixConsole(int input, int output, int error)
    : input_(input),
      output_(output),
      error_(error),
      inputTerminal_(isatty(input) == 1),
      outputTerminal_(isatty(output) == 1),
      errorTerminal_(isatty(error) == 1) {}

PosixConsole::~PosixConsole() {
  flush();
}

void PosixConsole::write(std::string_view text) {
  if (outputTerminal_) {
    writeAll(output_, text);
    return;
  }
  buffer_.append(text);
  if (buffer_.size() >= kBufferLimit) {
    flush();
  }
}

void PosixConsole::writePrompt(std::string_view text) {
  flush();
  const int target = (!outputTerminal_ && errorTerminal_) ? error_ : output_;
  writeAll(target, text);
}

void PosixConsole::flush() {
  writeAll(output_, buffer_);
  buffer_.clear();
}

void PosixConsole::clearScreen() {
  if (outputTerminal_) {
    writeAll(output_, "\x1b[H\x1b[2J");
  }
}

bool PosixConsole::keyWaiting() {
  if (!inputTerminal_) {
    return false;  // piped answers are never discarded
  }
  // Bytes typed ahead sit in the terminal's line buffer until a line ends; in single-key mode
  // every one of them is visible.
  KeyMode mode(input_);
  pollfd ready = {input_, POLLIN, 0};
  return poll(&ready, 1, 0) > 0 && (ready.revents & POLLIN) != 0;
}

int PosixConsole::readKey() {
  if (!inputTerminal_) {
    return readByte(input_);
  }
  KeyMode mode(input_);
  return readByte(input_);
}

}  // namespace vtq
