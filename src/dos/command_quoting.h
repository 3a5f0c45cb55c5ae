// How a found file name is written into a command line so that it stands for one file only.
// Pure text functions, host-neutral, so that every build tests both rule sets.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace vtq {

// The command interpreter a host hands its command lines to.
enum class CommandSyntax {
  kPosixShell,  // /bin/sh -c LINE
  kCmd,         // cmd.exe /s /c "LINE"
};

// A command line with its names put in. `runnable` is false when a name stands where its
// quoting cannot be made safe (inside a command substitution, after a lone "$" or "%", ...): the
// line must not be run then. `line` still shows the name, unquoted, so the user sees which.
struct ExpandedCommand {
  std::string line;
  bool runnable = true;
};

// `templateText` with every "#1" replaced by `name`, written for the quoting the interpreter
// is in at that point of the text, so that each "#1" stays one word with the text glued to it.
// A "#1" that is the program word of a command (a word of its own, outside quotes, at the start
// or after ";", "&", "|", "(" or a line end; cmd.exe: "&", "|" or "(") is written
// "./NAME" (cmd.exe: ".\NAME"), so that the found file runs, never a program of that name on
// PATH. Any other "#" is kept as it is.
ExpandedCommand expandCommandText(std::string_view templateText, std::string_view name,
                                  CommandSyntax syntax);

// `templateText` with every "#*" replaced by `names`, each written exactly as "#1" would be
// written at that place, separated by single blanks (as "#1 #1" would be: where "#*" is the
// program word only the first name is the program); nothing in place of "#*" when `names` is
// empty. A "#1" and any other "#" are kept as they are. `runnable` is false when any of the
// names stands where its quoting cannot be made safe.
ExpandedCommand expandBatchCommandText(std::string_view templateText,
                                       std::span<const std::string> names, CommandSyntax syntax);

// What a command template asks for: a command per match ("#1", or neither token), a command per
// directory with all its matches ("#*"), or one of the two templates refused before a search.
enum class TemplateUse {
  kPerMatch,
  kBatch,
  kBatchNotAWord,  // a "#*" glued to other text, in quotes, after an escape, in a substitution
                   // or a comment
  kBothTokens,     // "#1" and "#*" in one template
};

// How `templateText` uses the names, read with `syntax`'s quoting, and how many "#*" it holds.
struct TemplateCheck {
  TemplateUse use = TemplateUse::kPerMatch;
  std::size_t batchTokens = 0;
};

// Reads the template as the interpreter would: every "#*" must stand as a word of its own
// outside quotes (between blanks or the interpreter's operators), and outside the shell's
// comments, "$(...)", "${...}", "$[...]" and backquotes; and "#1" and "#*" must not both occur.
// "#1" may stand anywhere, as always.
TemplateCheck checkCommandTemplate(std::string_view templateText, CommandSyntax syntax);

// POSIX shell, a name that is a whole word outside quotes: a name of ASCII letters, digits and
// "._+-,:@%/" as it is; any other in single quotes with each "'" written as '\''; a name
// beginning with "-" prefixed by "./".
std::string quoteForPosixShell(std::string_view name);

// cmd.exe, a name that is a whole word outside quotes: a name of ASCII letters, digits and "._-"
// as it is; any other in double quotes (Windows names cannot hold '"'), except its "%", which
// stand outside the quotes so that they cannot start or end a variable's name.
std::string quoteForCmd(std::string_view name);

}  // namespace vtq
