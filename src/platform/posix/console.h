// The console of a POSIX host: standard output buffered unless it is a terminal, prompts where
// the person sees them, and single unechoed key reads that always give the terminal back.
#pragma once

#include <string>
#include <string_view>

namespace vtq {

class PosixConsole {
 public:
  // A console on the given input, output and error descriptors (normally 0, 1 and 2).
  PosixConsole(int input, int output, int error);
  ~PosixConsole();  // flushes
  PosixConsole(const PosixConsole&) = delete;
  PosixConsole& operator=(const PosixConsole&) = delete;

  // Writes to output: at once on a terminal, else into a buffer written out when it is full
  // and on flush().
  void write(std::string_view text);
  // Flushes output, then writes `text` at once to output when it is a terminal, else to error
  // when that is one, else to output.
  void writePrompt(std::string_view text);
  void flush();
  bool outputIsTerminal() const { return outputTerminal_; }
  // The terminal's clear sequence, when output is a terminal.
  void clearScreen();
  // True when input is a terminal and a byte is already waiting there.
  bool keyWaiting();
  // One byte of input (0 to 255), -1 at its end. On a terminal the byte is read without echo
  // and with the signal keys off, and the terminal's mode is put back before returning, or
  // before the process ends when a signal ends it during the read.
  int readKey();

 private:
  int input_;
  int output_;
  int error_;
  bool inputTerminal_;
  bool outputTerminal_;
  bool errorTerminal_;
  std::string buffer_;
};

}  // namespace vtq
