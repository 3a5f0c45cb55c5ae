#include "platform/posix/console.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/select.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace vtq {
namespace {

constexpr std::size_t kBufferLimit = 64 * 1024;

// How long the bytes after the first of one key may take to arrive. A terminal sends a key's
// whole sequence in one write; a person cannot type a second key this fast.
constexpr int kSequenceWaitMs = 30;
constexpr int kEscape = 0x1b;
constexpr std::size_t kLongestSequence = 32;  // a runaway sequence still ends the key
// What a key read gives when the process was stopped and continued while it waited.
constexpr int kContinued = -2;
// Goes to the start of the line and blanks it, so that a prompt drawn again stands there once,
// whether or not the shell wrote a line of its own meanwhile.
constexpr std::string_view kRedrawLine = "\r\x1b[K";

// Signals whose default action ends the process; while a key is awaited each of them first puts
// the terminal's mode back.
constexpr std::array<int, 11> kEndingSignals = {SIGHUP,  SIGINT,    SIGQUIT, SIGTERM,
                                                SIGALRM, SIGUSR1,   SIGUSR2, SIGXCPU,
                                                SIGXFSZ, SIGVTALRM, SIGPROF};

// What the signal handlers need: only plain data, set before the handlers are installed.
volatile std::sig_atomic_t gRestoreFd = -1;
volatile std::sig_atomic_t gContinued = 0;  // set when the process continues after a stop
struct termios gRestoreMode;
struct termios gKeyMode;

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

// A stop gives the terminal back as it was, so that the shell and whatever runs meanwhile get
// their own mode; continuing takes single-key mode again (as a full-screen program does).
extern "C" void stopWithTerminalGivenBack(int signal) {
  const int savedErrno = errno;
  const int fd = gRestoreFd;
  if (fd >= 0) {
    tcsetattr(fd, TCSANOW, &gRestoreMode);
  }
  struct sigaction standard = {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  struct sigaction mine = {};
  sigaction(signal, &standard, &mine);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, signal);
  pthread_sigmask(SIG_UNBLOCK, &stop, nullptr);
  raise(signal);  // the process stops here until it is continued
  sigaction(signal, &mine, nullptr);
  if (fd >= 0 && gRestoreFd == fd) {
    tcsetattr(fd, TCSANOW, &gKeyMode);
  }
  gContinued = 1;
  errno = savedErrno;
}

// Continued after a stop that was not ours to see (SIGSTOP): the shell may have set its own mode.
extern "C" void retakeKeyMode(int) {
  const int savedErrno = errno;
  if (gRestoreFd >= 0) {
    tcsetattr(gRestoreFd, TCSANOW, &gKeyMode);
  }
  gContinued = 1;
  errno = savedErrno;
}

struct HandledSignal {
  int signal;
  void (*handler)(int);
};

constexpr std::size_t kHandledCount = kEndingSignals.size() + 2;

constexpr std::array<HandledSignal, kHandledCount> handledSignals() {
  std::array<HandledSignal, kHandledCount> all = {};
  for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
    all[i] = {kEndingSignals[i], restoreTerminalAndEnd};
  }
  all[kEndingSignals.size()] = {SIGTSTP, stopWithTerminalGivenBack};
  all[kEndingSignals.size() + 1] = {SIGCONT, retakeKeyMode};
  return all;
}

constexpr std::array<HandledSignal, kHandledCount> kHandled = handledSignals();

// Puts a terminal into single-key mode (not canonical, no echo, the interrupt and quit keys read
// as keys, one byte at a time) for the lifetime of the object, with the handlers that undo it if
// a signal ends or stops the process meanwhile. The suspend key still stops the process, as the
// person at a shell with job control expects.
class KeyMode {
 public:
  explicit KeyMode(int fd) : fd_(fd) {
    if (tcgetattr(fd, &saved_) != 0) {
      return;
    }
    struct termios raw = saved_;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
    raw.c_lflag |= ISIG;
    raw.c_cc[VINTR] = _POSIX_VDISABLE;
    raw.c_cc[VQUIT] = _POSIX_VDISABLE;
#ifdef VDSUSP
    raw.c_cc[VDSUSP] = _POSIX_VDISABLE;  // Ctrl+Y on BSD terminals: a key, not a delayed stop
#endif
#ifdef VSTATUS
    raw.c_cc[VSTATUS] = _POSIX_VDISABLE;
#endif
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    gRestoreMode = saved_;
    gKeyMode = raw;
    gRestoreFd = fd;
    gContinued = 0;
    installHandlers();
    active_ = tcsetattr(fd, TCSANOW, &raw) == 0;
    if (!active_) {
      uninstallHandlers();
    }
  }

  ~KeyMode() {
    if (!active_) {
      return;
    }
    // No handler may take single-key mode again once the terminal is given back, and no signal
    // may end the process between the two steps.
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &before);
    uninstallHandlers();
    tcsetattr(fd_, TCSANOW, &saved_);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
  }

  KeyMode(const KeyMode&) = delete;
  KeyMode& operator=(const KeyMode&) = delete;

 private:
  void installHandlers() {
    for (std::size_t i = 0; i < kHandled.size(); ++i) {
      struct sigaction handler = {};
      handler.sa_handler = kHandled[i].handler;
      sigemptyset(&handler.sa_mask);
      sigaction(kHandled[i].signal, nullptr, &previous_[i]);
      // A signal the process ignores (nohup) stays ignored; one with a handler keeps it.
      if (previous_[i].sa_handler == SIG_DFL && !(previous_[i].sa_flags & SA_SIGINFO)) {
        sigaction(kHandled[i].signal, &handler, nullptr);
        replaced_[i] = true;
      }
    }
  }

  void uninstallHandlers() {
    gRestoreFd = -1;
    for (std::size_t i = 0; i < kHandled.size(); ++i) {
      if (replaced_[i]) {
        sigaction(kHandled[i].signal, &previous_[i], nullptr);
        replaced_[i] = false;
      }
    }
  }

  int fd_;
  bool active_ = false;
  struct termios saved_ = {};
  std::array<struct sigaction, kHandled.size()> previous_ = {};
  std::array<bool, kHandled.size()> replaced_ = {};
};

// Writes all of `text`; 0, or the errno of the write that failed.
int writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written > 0) {
      text.remove_prefix(static_cast<std::size_t>(written));
    } else if (written < 0 && errno == EAGAIN) {
      pollfd ready = {fd, POLLOUT, 0};
      poll(&ready, 1, -1);
    } else if (written == 0) {
      return EIO;  // nothing taken and no reason given: the output is no longer there
    } else if (errno != EINTR) {
      return errno;
    }
  }
  return 0;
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

// The first byte of a key, -1 at the end of input, or kContinued once the process has been
// stopped and continued while it waited. The stop and continue signals are let in only while
// the wait itself lasts (pselect), so one that comes just before the wait begins cuts it short
// as well, and is never missed until the next key.
int readFirstByte(int fd) {
  if (fd >= FD_SETSIZE) {
    return readByte(fd);
  }
  sigset_t wake;
  sigemptyset(&wake);
  sigaddset(&wake, SIGTSTP);
  sigaddset(&wake, SIGCONT);
  for (;;) {
    sigset_t before;
    pthread_sigmask(SIG_BLOCK, &wake, &before);
    if (gContinued) {
      gContinued = 0;
      pthread_sigmask(SIG_SETMASK, &before, nullptr);
      return kContinued;
    }
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(fd, &readable);
    const int ready = pselect(fd + 1, &readable, nullptr, nullptr, nullptr, &before);
    const int error = errno;
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (ready > 0) {
      return readByte(fd);
    }
    if (ready < 0 && error != EINTR) {
      return -1;
    }
  }
}

// The next byte when one arrives within kSequenceWaitMs, else -1.
int readByteSoon(int fd) {
  pollfd ready = {fd, POLLIN, 0};
  int result;
  do {
    result = poll(&ready, 1, kSequenceWaitMs);
  } while (result < 0 && errno == EINTR);
  if (result <= 0 || !(ready.revents & POLLIN)) {
    return -1;
  }
  return readByte(fd);
}

// Reads the rest of an escape sequence that began with `second` after the Escape: a control
// sequence ("[" then parameters up to a final byte), a three-byte "O" sequence, or Alt with one
// key.
void readRestOfEscape(int fd, int second) {
  if (second == 'O') {
    readByteSoon(fd);
    return;
  }
  if (second != '[') {
    return;
  }
  int byte = readByteSoon(fd);
  if (byte == '[') {
    readByteSoon(fd);  // the Linux console's function keys: "[[A" to "[[E"
    return;
  }
  for (std::size_t length = 0; byte >= 0x20 && byte < 0x40 && length < kLongestSequence; ++length) {
    byte = readByteSoon(fd);  // parameter and intermediate bytes, up to the final one
  }
}

// The number of bytes that follow a UTF-8 lead byte, 0 for any other byte.
int continuationCount(int byte) {
  if (byte >= 0xC2 && byte <= 0xDF) {
    return 1;
  }
  if (byte >= 0xE0 && byte <= 0xEF) {
    return 2;
  }
  return byte >= 0xF0 && byte <= 0xF4 ? 3 : 0;
}

// One whole key from a terminal in single-key mode, or kContinued.
int readTerminalKey(int fd) {
  const int first = readFirstByte(fd);
  if (first == kContinued) {
    return first;
  }
  if (first == kEscape) {
    const int second = readByteSoon(fd);
    if (second < 0) {
      return kEscape;
    }
    readRestOfEscape(fd, second);
    return 0;
  }
  for (int left = continuationCount(first); left > 0; --left) {
    const int next = readByteSoon(fd);
    if (next < 0 || (next & 0xC0) != 0x80) {
      break;  // a byte that is no continuation would be the next key: it is lost with this one
    }
  }
  return first;
}

// A closed standard descriptor is held by /dev/null opened so that every use of it fails as on
// a closed one: writes to output fail with EBADF, reads from input do too.
int holdIfClosed(int fd, int flags) {
  if (fd < 0 || fd > 2 || fcntl(fd, F_GETFD) != -1 || errno != EBADF) {
    return fd;
  }
  const int held = open("/dev/null", flags);
  if (held >= 0 && held != fd) {
    dup2(held, fd);
    close(held);
  }
  return fd;
}

}  // namespace

PosixConsole::PosixConsole(int input, int output, int error)
    : input_(holdIfClosed(input, O_WRONLY)),
      output_(holdIfClosed(output, O_RDONLY)),
      error_(holdIfClosed(error, O_RDONLY)),
      inputTerminal_(isatty(input_) == 1),
      outputTerminal_(isatty(output_) == 1),
      errorTerminal_(isatty(error_) == 1) {}

PosixConsole::~PosixConsole() {
  flush();
}

void PosixConsole::writeToOutput(std::string_view text) {
  if (outputError_ == 0 && !text.empty()) {
    outputError_ = writeAll(output_, text);
  }
}

void PosixConsole::write(std::string_view text) {
  prompt_.clear();
  if (outputTerminal_) {
    writeToOutput(text);
    return;
  }
  if (outputError_ != 0) {
    return;  // the output is lost: nothing more is kept for it
  }
  buffer_.append(text);
  if (buffer_.size() >= kBufferLimit) {
    flush();
  }
}

void PosixConsole::writePrompt(std::string_view text) {
  flush();
  promptOnError_ = !outputTerminal_ && errorTerminal_;
  if (promptOnError_) {
    writeAll(error_, text);
  } else {
    writeToOutput(text);
  }
  // Kept to be drawn again only where a person sees it.
  prompt_.assign(outputTerminal_ || errorTerminal_ ? text : std::string_view());
}

void PosixConsole::redrawPrompt() {
  if (prompt_.empty()) {
    return;
  }
  std::string line(kRedrawLine);
  line += prompt_;
  if (promptOnError_) {
    writeAll(error_, line);
  } else {
    writeToOutput(line);
  }
}

void PosixConsole::flush() {
  writeToOutput(buffer_);
  buffer_.clear();
}

std::optional<std::string> PosixConsole::writeFailure() const {
  if (outputError_ == 0) {
    return std::nullopt;
  }
  return std::string(std::strerror(outputError_));
}

void PosixConsole::writeError(std::string_view text) {
  prompt_.clear();
  flush();  // where both streams go to one file, the reason follows the line it explains
  writeAll(error_, text);
}

std::size_t PosixConsole::terminalColumns() const {
  struct winsize size = {};
  if (!outputTerminal_ || ioctl(output_, TIOCGWINSZ, &size) != 0) {
    return 0;
  }
  return size.ws_col;
}

void PosixConsole::clearScreen() {
  prompt_.clear();
  if (outputTerminal_) {
    writeToOutput("\x1b[H\x1b[2J");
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
  int key = readTerminalKey(input_);
  for (; key == kContinued; key = readTerminalKey(input_)) {
    redrawPrompt();  // the shell has written its own lines over the screen meanwhile
  }
  prompt_.clear();
  return key;
}

}  // namespace vtq
