// The console side of the Win32 host: one writer per output stream, the keyboard, the clear.
// Handles are passed as void* (a HANDLE) so that this header stays free of windows.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vtq::win32 {

// The system's text for the error code `code` (GetLastError), without its line end or final
// period; "error N" when the system has none.
std::string systemErrorText(unsigned long code);

// Where a prompt is written: where the person at the keyboard sees it.
enum class PromptTarget { kStandardOutput, kStandardError };

// Standard output when it is a console; else standard error when that is one; else standard
// output.
PromptTarget choosePromptTarget(bool outputIsConsole, bool errorIsConsole);

// The key code one console input record gives: the character (13 for Enter, 3 for Ctrl+C since
// processed input is off), or 0 for a key without one (cursor and function keys). Nothing for
// a record that is no key press: releases, and Shift, Ctrl, Alt and the lock keys on their own,
// which are pressed on the way to a character.
std::optional<int> keyCodeOf(bool keyDown, std::uint16_t virtualKey, wchar_t character);

// One output stream. A console gets the text at once through WriteConsoleW; anything else (a
// file, a pipe) gets the UTF-8 bytes, buffered until flush. "\n" becomes CR LF in both. The
// first write that fails is kept; from then on nothing more is written.
class OutputStream {
 public:
  explicit OutputStream(void* handle);

  // True when the handle is a console (GetConsoleMode succeeds on it).
  bool isConsole() const { return console_; }

  // Writes `text`; visible at once on a console, buffered otherwise.
  void write(std::string_view text);

  // Writes out whatever is buffered.
  void flush();

  // The error code (GetLastError) of the first write that failed; 0 while none has.
  unsigned long failure() const { return failure_; }

  // The handle written to.
  void* handle() const { return handle_; }

 private:
  void writeConsole(std::string_view text);

  void* handle_;
  bool console_;
  std::string buffer_;  // bytes waiting for flush (not a console)
  std::string carry_;   // an unfinished UTF-8 sequence waiting for its end (console)
  unsigned long failure_ = 0;
};

// Key presses from standard input. A console is read record by record, unechoed, with processed
// input off so that Ctrl+C is a key; anything else gives one byte per key.
class Keyboard {
 public:
  explicit Keyboard(void* handle);

  // True when standard input is a console.
  bool isConsole() const { return console_; }

  // True when a key press is waiting. Records that are no key press are dropped on the way, so
  // that draining the waiting keys empties the console's input. Always false when input is not
  // a console, so that piped answers are never discarded.
  bool keyWaiting();

  // The next key (keyCodeOf), or the next byte of input that is not a console; -1 at the end of
  // input or when it cannot be read.
  int readKey();

 private:
  int readConsoleKey();
  int readByte();

  void* handle_;
  bool console_;
};

// The width in columns of the console window behind `handle` (GetConsoleScreenBufferInfo): the
// columns a line may fill and still be seen whole; 0 when it is not a console.
std::size_t consoleColumns(void* handle);

// Blanks the console behind `handle` and puts the cursor at its top left; nothing when it is not
// a console.
void clearConsole(void* handle);

}  // namespace vtq::win32
