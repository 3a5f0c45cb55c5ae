// The names Windows takes for devices wherever they stand in a path ("CON", "COM1", "nul.txt"):
// a command handed such a name opens the device, not the file of that name. Host-neutral, so
// that every build tests the rule.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vtq {

// The device `name` stands for on Windows, upper-cased ("CON", "COM1", "CONIN$"; the
// superscript-digit forms as "COM¹", in UTF-8), or nothing for a name that is a file's. The name
// is read up to its first "." with the blanks before the dot dropped, in any case: CON, PRN,
// AUX, NUL, COM0 to COM9, LPT0 to LPT9, COM¹ to COM³, LPT¹ to LPT³, CONIN$ and CONOUT$.
std::optional<std::string> windowsDeviceName(std::string_view name);

}  // namespace vtq
