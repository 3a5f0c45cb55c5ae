// How the Windows entry point reads its own command line, the raw text a program is started
// with there, before the C runtime splits it into arguments and drops its quotes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vtq {

// The query typed as one quoted text, `vtq "h:\q; *.txt; [copy #1 "H:\My Backup\"]"`: the text
// between its outer quotes, exactly as typed, inner quotes and backslashes included, so that a
// quoted name in the command reaches cmd.exe quoted. `commandLine` is the whole line (UTF-8),
// program name first, skipped as CommandLineToArgvW skips it (up to the next quote when it
// begins with one, else up to a blank or tab). The rest, after blanks and tabs, is taken when:
// - it begins with a quote and its last character before trailing blanks and tabs is another;
// - no inner quote that would close a quoted word (the 1st, 3rd, 5th ... between the outer two)
//   stands before a blank or tab: `"a" "b"`, `"c:\my docs" ; "*.txt"` are several arguments,
//   and so, read the same way, is `"a; [echo " x"]"`;
// - and an inner quote has no backslash before it, so that the C runtime would drop it. A text
//   whose every inner quote is written `\"` is one that some program quoted for the C runtime
//   (or a user who learnt its escape): its arguments read it as it was meant.
// Nothing for any other form, which the C runtime's arguments then serve as they always did.
std::optional<std::string> windowsQueryText(std::string_view commandLine);

}  // namespace vtq
