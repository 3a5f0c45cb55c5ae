// Running a match's command through the Windows command interpreter.
#pragma once

#include <string>
#include <string_view>

namespace vtq::win32 {

// The interpreter: %COMSPEC%, else cmd.exe in the system directory.
std::wstring commandInterpreter();

// The command line that makes `interpreter` run `line` as it is. "/s /c" with the line in one
// pair of quotes: cmd.exe then always removes exactly that pair, where a bare "/c" guesses and
// strips the first and last quote of a line that begins with one (a quoted name in front).
// cmd.exe expands %NAME% even inside quotes, before it reads them: the expansion of "#1" keeps
// each "%" of a name outside the quotes so that no variable's name can touch it.
std::wstring interpreterCommandLine(const std::wstring& interpreter, std::string_view line);

// True when cmd.exe can take `directory` (host form) as its current directory: it keeps that in a
// MAX_PATH buffer with a "\\" at the end, and a longer one makes it fail, abort or hang.
bool interpreterAcceptsDirectory(const std::wstring& directory);

// Runs `line` in `directory` (host form) with vtq's standard streams and waits for it. False
// when the interpreter could not be started there, or would not take the directory.
bool runThroughInterpreter(std::string_view line, const std::wstring& directory);

}  // namespace vtq::win32
