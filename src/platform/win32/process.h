// Running a match's command through the Windows command interpreter.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vtq::win32 {

// The variable that keeps cmd.exe from looking for a program in its current directory, the
// found file's directory, before PATH; every command's environment sets it to "1".
inline constexpr wchar_t kNoCurrentDirectoryVariable[] = L"NoDefaultCurrentDirectoryInExePath";

// The interpreter: %COMSPEC%, else cmd.exe in the system directory.
std::wstring commandInterpreter();

// The command line, in UTF-16, that makes `interpreter` run `line` (windowsInterpreterLine).
std::wstring interpreterCommandLine(const std::wstring& interpreter, std::string_view line);

// True when `name` ends in a dot or a blank, which Windows drops from every name of a path it
// is given: "report.doc." opens "report.doc" and "keep.\x" opens "keep\x".
bool endsInDroppedCharacter(std::wstring_view name);

// Why cmd.exe must not be given `directory` (host form, "C:\dir\sub") as its current directory:
// one of its names ends in a dot or a blank, so that it would work in the directory without
// them, or it is longer than the MAX_PATH buffer, with a "\" at the end, in which cmd.exe keeps
// it (a longer one makes it fail, abort or hang). Nothing when the directory may be given.
std::optional<std::string> interpreterDirectoryFault(const std::wstring& directory);

// The environment block `block` (NAME=VALUE strings, each ended by a NUL, the block by another)
// with `name` set to `value`: an entry of that name in any case is replaced, else the new one
// goes where the names' case-blind order puts it, as Windows keeps a block sorted.
std::wstring environmentWith(const wchar_t* block, std::wstring_view name, std::wstring_view value);

// How a command went: started and waited for, or why it could not start.
struct InterpreterRun {
  bool started = false;
  std::string failure;   // Windows' reason, or why vtq would not start it
  bool tooLong = false;  // not started because the line is longer than cmd.exe takes
};

// Runs `line` in the process's current directory, which the interpreter inherits, with vtq's
// standard streams, and waits for it. It runs in a job object of its own that ends everything in
// it when vtq ends (killed, or its console closed), so that no command of a search outlives it;
// what the command leaves running after it ends is let go. Not started when the line is too long
// for the interpreter, or when Windows could not start it. The caller makes the directory
// current and checks it (interpreterDirectoryFault first): no path is resolved here.
InterpreterRun runThroughInterpreter(std::string_view line);

}  // namespace vtq::win32
