// The command line the Windows host hands cmd.exe for a match's command, and the length cmd.exe
// takes. Pure: the Win32 host converts the text to UTF-16 and starts it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vtq {

// The longest command line cmd.exe takes, in UTF-16 units: the whole line CreateProcess hands it,
// its own quoted name and switches included, counted before it expands any %NAME%. cmd.exe keeps
// a command in a buffer of 8,192 with its terminator and cuts, ignores or crashes on a longer one.
inline constexpr std::size_t kWindowsInterpreterLineLimit = 8191;

// The command line (UTF-8) that makes `interpreter` run `line` as it is. "/d" skips the AutoRun
// commands of the user's registry (one may change directory), "/v:off" keeps delayed expansion
// off whatever the registry says, so that "!" in a name stays itself. "/s /c" with the line in
// one pair of quotes: cmd.exe then always removes exactly that pair, where a bare "/c" guesses
// and strips the first and last quote of a line that begins with one (a quoted name in front).
// cmd.exe expands %NAME% even inside quotes, before it reads them: the expansion of "#1" keeps
// each "%" of a name outside the quotes so that no variable's name can touch it.
std::string windowsInterpreterLine(std::string_view interpreter, std::string_view line);

// The UTF-16 units the UTF-8 `text` becomes, as cmd.exe counts its line: a character beyond
// U+FFFF takes two, any other character one, and so does a byte that begins no character (it
// becomes U+FFFD).
std::size_t utf16Units(std::string_view text);

// The room `interpreter` leaves a command's own line, in UTF-16 units: the limit less what
// windowsInterpreterLine wraps around it. 0 when the wrapping alone takes it all.
std::size_t windowsInterpreterRoom(std::string_view interpreter);

// Why the whole command line `commandLine` (as windowsInterpreterLine made it) must not be
// handed to cmd.exe: it is longer than the limit. Nothing when it fits.
std::optional<std::string> windowsInterpreterLineFault(std::string_view commandLine);

}  // namespace vtq
