// Telling a command line that the shell would run as one plain program from one that needs the
// shell, so that the first can be started without a shell in between (as make does with its
// recipes). Pure text rules; finding the program is the caller's part.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vtq {

// The words the shell would hand to the program `line` names, when the line is a single simple
// command whose words hold nothing the shell expands or acts on: blanks between words, plain
// characters, single quotes, double quotes without "$" or "`", and "\" escapes. Nothing when any
// other character of the shell's stands outside quotes, or when the first word could be an
// assignment, a keyword or a builtin, or names a path: the shell must run such a line.
std::optional<std::vector<std::string>> simpleCommandWords(std::string_view line);

// True for the shell's reserved words and builtins (POSIX, dash and bash), which a program of
// the same name on PATH never replaces.
bool isShellKeywordOrBuiltin(std::string_view word);

}  // namespace vtq
