// The console of a POSIX host: standard output buffered unless it is a terminal, prompts where
// the person sees them, and single unechoed key reads that always give the terminal back.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vtq {

class PosixConsole {
 public:
  // A console on the given input, output and error descriptors (normally 0, 1 and 2). A standard
  // descriptor that is closed is held by /dev/null opened the wrong way round, so that it still
  // fails as a closed one does and no directory or file the process opens later takes its place.
  PosixConsole(int input, int output, int error);
  ~PosixConsole();  // flushes
  PosixConsole(const PosixConsole&) = delete;
  PosixConsole& operator=(const PosixConsole&) = delete;

  // Writes to output: at once on a terminal, else into a buffer written out when it is full
  // and on flush(). Nothing is written once a write to output has failed.
  void write(std::string_view text);
  // Flushes output, then writes `text` at once to output when it is a terminal, else to error
  // when that is one, else to output. Until anything else is written or a key is read, it is
  // the prompt that a stop during the key read draws again.
  void writePrompt(std::string_view text);
  void flush();
  // The error text (strerror) of the first write to output that failed; nothing before.
  std::optional<std::string> writeFailure() const;
  // Writes `text` to error at once, after what output holds; its failures are not recorded
  // (there is nowhere to say so).
  void writeError(std::string_view text);
  bool outputIsTerminal() const { return outputTerminal_; }
  // The columns of the terminal output is (TIOCGWINSZ), asked at each call; 0 when output is no
  // terminal or the terminal gives no width.
  std::size_t terminalColumns() const;
  // The terminal's clear sequence, when output is a terminal.
  void clearScreen();
  // True when input is a terminal and a byte is already waiting there.
  bool keyWaiting();
  // One key, -1 at the end of input. From a pipe or file, one byte (0 to 255). On a terminal,
  // the key is read without echo, with the interrupt and quit keys read as keys, and the
  // terminal's mode is put back before returning, or before the process ends when a signal ends
  // it during the read; a stop (the suspend key, SIGTSTP) gives the terminal back until the
  // process continues, and the read then goes on in single-key mode, with the prompt drawn again
  // at the start of the cursor's line (prompts begin a line). What a key sends at once is
  // one key: an escape sequence (cursor and function keys, Alt with a key) reads as 0, a bare
  // Escape as 27, and a UTF-8 character as its first byte.
  int readKey();

 private:
  void writeToOutput(std::string_view text);
  // Draws the prompt written last again, where it went, over the cursor's line.
  void redrawPrompt();

  int input_;
  int output_;
  int error_;
  bool inputTerminal_;
  bool outputTerminal_;
  bool errorTerminal_;
  int outputError_ = 0;  // errno of the first failed write to output; 0 while none has failed
  std::string buffer_;
  std::string prompt_;          // the prompt a key is awaited for, when a terminal shows it
  bool promptOnError_ = false;  // it went to error, output being no terminal
};

}  // namespace vtq
