#include "dos/command_quoting.h"

#include <utility>

#include "dos/ascii.h"

namespace vtq {
namespace {

// Characters that mean nothing special to the interpreter in any of its quoting states.
constexpr std::string_view kPosixPlain = "._+-,:@%/";
constexpr std::string_view kCmdPlain = "._-";

bool isAsciiAlnum(char c) {
  return isAsciiLetter(c) || (c >= '0' && c <= '9');
}

bool onlyAlnumOr(std::string_view name, std::string_view allowed) {
  for (char c : name) {
    if (!isAsciiAlnum(c) && allowed.find(c) == std::string_view::npos) {
      return false;
    }
  }
  return true;
}

// The two tokens a template can hold: "#1" for one name, "#*" for the names of a batch.
enum class Token { kNone, kName, kNames };

// Which tokens a reading of a template acts on; any other "#" is plain text to it.
struct LiveTokens {
  bool name = false;
  bool names = false;
};

Token tokenAt(std::string_view text, std::size_t at, LiveTokens live) {
  if (text[at] != '#' || at + 1 >= text.size()) {
    return Token::kNone;
  }
  if (live.name && text[at + 1] == '1') {
    return Token::kName;
  }
  return live.names && text[at + 1] == '*' ? Token::kNames : Token::kNone;
}

char characterAfterToken(std::string_view text, std::size_t at) {
  return at + 2 < text.size() ? text[at + 2] : '\0';
}

// The template's use from what a reading of it found.
TemplateCheck templateCheck(bool sawName, std::size_t batchTokens, bool batchNotAWord) {
  if (sawName && batchTokens > 0) {
    return {TemplateUse::kBothTokens, batchTokens};
  }
  if (batchNotAWord) {
    return {TemplateUse::kBatchNotAWord, batchTokens};
  }
  return {batchTokens > 0 ? TemplateUse::kBatch : TemplateUse::kPerMatch, batchTokens};
}

// --- POSIX shell ---

enum class ShellQuote { kNone, kSingle, kDouble };

// Where the shell's reading of the template stands before the next character.
struct ShellPosition {
  ShellQuote quote = ShellQuote::kNone;
  bool wordStart = true;        // nothing of the current word's value has been read
  bool tokenStarted = false;    // some character of the current word has been read, quotes too
  bool escapeNext = false;      // a "\" escapes the next character
  bool afterBackslash = false;  // the last character was a "\", escaping or not
  bool afterDollar = false;     // the last character was an unquoted or double-quoted "$"
  bool inComment = false;
  bool commandStart = true;  // the next word, if it begins here, is a simple command's program
  // The constructs open at this point whose text the shell reads again on its own, innermost
  // last: ")" for "$(", "}" for "${", "]" for "$[", "`" for a backquote, and "p" for a plain
  // "(", so that its ")" is not taken for a substitution's. A rough count where quotes nest
  // inside them, which is enough to refuse a "#*" that may stand in one.
  std::string openConstructs;
  bool openerNext = false;  // the next character is the "(", "{" or "[" of a "$(", "${", "$["
  // Set for good at a construct whose inner quoting is not followed here (command and
  // parameter substitutions, backquotes, $'...', here-documents, bash's arithmetic): only names
  // that are the same text in every quoting can be put in after it.
  bool lost = false;
};

bool isShellBreak(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == ';' || c == '&' || c == '|' || c == '(' ||
         c == ')' || c == '<' || c == '>';
}

// The characters after which the next word is the program of a simple command.
bool isShellCommandSeparator(char c) {
  return c == ';' || c == '&' || c == '|' || c == '(' || c == '\n';
}

bool isInsideSubstitution(const ShellPosition& at) {
  return at.openConstructs.find_first_not_of('p') != std::string::npos;
}

// Follows the constructs that open and close at `c`, outside single quotes; `next` follows it.
void followConstructs(ShellPosition& at, char c, char next, bool quoted) {
  std::string& open = at.openConstructs;
  const char innermost = open.empty() ? '\0' : open.back();
  if (at.openerNext) {
    at.openerNext = false;  // its construct was opened with the "$"
  } else if (c == '$' && (next == '(' || next == '{' || next == '[')) {
    open.push_back(next == '(' ? ')' : next == '{' ? '}' : ']');
    at.openerNext = true;
  } else if (c == '`') {
    if (innermost == '`') {
      open.pop_back();
    } else {
      open.push_back('`');
    }
  } else if (c == '(' && !quoted) {
    open.push_back('p');
  } else if ((c == ')' && (innermost == ')' || (innermost == 'p' && !quoted))) ||
             ((c == '}' || c == ']') && innermost == c)) {
    open.pop_back();
  }
}

bool escapableInDoubleQuotes(char c) {
  return c == '$' || c == '`' || c == '"' || c == '\\' || c == '\n';
}

void readDoubleQuoted(ShellPosition& at, char c, char next) {
  if (c == '"') {
    at.quote = ShellQuote::kNone;  // an empty "" adds nothing to the word
    return;
  }
  if (c == '\\' && escapableInDoubleQuotes(next)) {
    at.afterBackslash = true;
    at.escapeNext = true;  // what it escapes decides whether the value has begun
    return;
  }
  at.wordStart = false;
  if (c == '\\') {
    at.afterBackslash = true;
  } else if (c == '`' || (c == '$' && (next == '(' || next == '{'))) {
    at.lost = true;
  } else if (c == '$') {
    at.afterDollar = true;
  }
}

void readUnquoted(ShellPosition& at, char c, char next) {
  if (c == '\\') {
    at.escapeNext = true;
    at.afterBackslash = true;
  } else if (c == '\'') {
    at.quote = ShellQuote::kSingle;
    at.tokenStarted = true;
  } else if (c == '"') {
    at.quote = ShellQuote::kDouble;
    at.tokenStarted = true;
  } else if (c == '#' && !at.tokenStarted) {
    at.inComment = true;  // only where a word begins: in ''#x the "#" is part of the word
  } else if (isShellBreak(c)) {
    at.wordStart = true;
    at.tokenStarted = false;
    // bash reads "((" as arithmetic, where quotes are plain text and "$(...)" still runs.
    at.lost = at.lost || (c == '<' && next == '<') || (c == '(' && next == '(');
  } else {
    at.wordStart = false;
    at.tokenStarted = true;
    // "$[" is bash's older arithmetic, "$((" with another spelling.
    if (c == '`' || (c == '$' && std::string_view("({'\"[").find(next) != std::string_view::npos)) {
      at.lost = true;
    } else if (c == '$') {
      at.afterDollar = true;
    }
  }
}

void readShellCharacter(ShellPosition& at, char c, char next) {
  at.afterBackslash = false;
  at.afterDollar = false;
  if (at.inComment) {
    at.inComment = c != '\n';
    at.wordStart = true;
    at.tokenStarted = false;
    at.commandStart = at.commandStart || c == '\n';
  } else if (at.escapeNext) {
    at.escapeNext = false;
    if (c != '\n') {  // a "\" and a line end vanish together, joining the lines
      at.wordStart = false;
      at.tokenStarted = true;
      at.commandStart = false;
    }
  } else if (at.quote == ShellQuote::kSingle) {
    at.quote = c == '\'' ? ShellQuote::kNone : ShellQuote::kSingle;
    at.wordStart = at.wordStart && c == '\'';
  } else if (at.quote == ShellQuote::kDouble) {
    followConstructs(at, c, next, true);
    readDoubleQuoted(at, c, next);
    at.commandStart = false;
  } else {
    followConstructs(at, c, next, false);
    readUnquoted(at, c, next);
    // A "\" leaves it to the character it escapes; a "\" and a line end vanish together.
    if (c != ' ' && c != '\t' && c != '\\' && !at.inComment) {
      at.commandStart = isShellCommandSeparator(c);
    }
  }
}

std::string quoteUnquotedShellName(std::string_view name, bool beginsWord) {
  std::string guarded = (beginsWord && !name.empty() && name.front() == '-') ? "./" : "";
  guarded += name;
  if (!guarded.empty() && onlyAlnumOr(guarded, kPosixPlain)) {
    return guarded;
  }
  std::string quoted = "'";
  for (char c : guarded) {
    quoted += c == '\'' ? std::string_view("'\\''") : std::string_view(&c, 1);
  }
  quoted.push_back('\'');
  return quoted;
}

// The name inside the user's single or double quotes; "./" keeps a leading "-" from being read
// as an option where the name begins its word.
std::string quoteInsideShellQuotes(std::string_view name, ShellQuote quote, bool beginsWord) {
  std::string quoted = (beginsWord && !name.empty() && name.front() == '-') ? "./" : "";
  for (char c : name) {
    if (quote == ShellQuote::kSingle && c == '\'') {
      quoted += "'\\''";
      continue;
    }
    if (quote == ShellQuote::kDouble && escapableInDoubleQuotes(c) && c != '\n') {
      quoted.push_back('\\');
    }
    quoted.push_back(c);
  }
  return quoted;
}

// A name that reads the same in any quoting and cannot be taken for an option.
bool isSameInEveryShellQuoting(std::string_view name) {
  return !name.empty() && name.front() != '-' && onlyAlnumOr(name, kPosixPlain);
}

// A token that is a whole word of its own, outside quotes, where a simple command begins: the
// shell would look its name up on PATH, so the name is written as "./NAME", the found file.
bool isShellProgramWord(const ShellPosition& at, char following) {
  return at.commandStart && at.quote == ShellQuote::kNone && !at.escapeNext && !at.tokenStarted &&
         !at.inComment && (following == '\0' || isShellBreak(following));
}

void putShellName(ExpandedCommand& command, const ShellPosition& at, std::string_view name,
                  bool programWord) {
  if (programWord) {
    if (at.lost) {
      command.runnable = command.runnable && isSameInEveryShellQuoting(name);
      command.line += "./" + std::string(name);
    } else {
      command.line += "./" + quoteUnquotedShellName(name, false);
    }
    return;
  }
  if (at.afterDollar) {
    command.runnable = false;  // "$NAME" would read a variable, "$'...'" differs between shells
  } else if (at.lost || at.inComment || at.afterBackslash || at.escapeNext) {
    command.runnable = command.runnable && isSameInEveryShellQuoting(name);
  } else if (at.quote == ShellQuote::kNone) {
    command.line += quoteUnquotedShellName(name, at.wordStart);
    return;
  } else {
    command.line += quoteInsideShellQuotes(name, at.quote, at.wordStart);
    return;
  }
  command.line += name;
}

bool isShellNameCharacter(char c, bool first) {
  return c == '_' || (first ? isAsciiAlnum(c) && !(c >= '0' && c <= '9') : isAsciiAlnum(c));
}

// The length of a plain "${NAME}" at `at` (a variable's name in braces, nothing else), 0 for any
// other text. Its value is the variable's, with no quoting inside it to follow, so the reading
// goes on after it as after "$NAME".
std::size_t plainBracedParameterLength(std::string_view text, std::size_t at) {
  if (text.substr(at, 2) != "${") {
    return 0;
  }
  std::size_t end = at + 2;
  while (end < text.size() && isShellNameCharacter(text[end], end == at + 2)) {
    ++end;
  }
  return end > at + 2 && end < text.size() && text[end] == '}' ? end + 1 - at : 0;
}

// Reads `text` as the shell would: `onToken(at, token, following)` at each token of `live`, with
// the position before it and the character after it; `onText(piece)` with all other text.
template <typename OnToken, typename OnText>
void readShellTemplate(std::string_view text, LiveTokens live, OnToken onToken, OnText onText) {
  ShellPosition at;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool expanding = !at.inComment && !at.escapeNext && at.quote != ShellQuote::kSingle;
    if (const std::size_t length = expanding ? plainBracedParameterLength(text, i) : 0) {
      at.wordStart = at.afterBackslash = at.afterDollar = at.commandStart = false;
      at.tokenStarted = true;
      onText(text.substr(i, length));
      i += length - 1;
      continue;
    }
    if (const Token token = tokenAt(text, i, live); token != Token::kNone) {
      onToken(at, token, characterAfterToken(text, i));
      at.wordStart = at.escapeNext = at.afterBackslash = at.afterDollar = at.commandStart = false;
      at.tokenStarted = true;
      ++i;
      continue;
    }
    readShellCharacter(at, text[i], i + 1 < text.size() ? text[i + 1] : '\0');
    onText(text.substr(i, 1));
  }
}

// The names of a batch at one "#*", each as "#1" would be written there: where "#*" is the
// program word, the first name is the program and the others are its arguments, as after
// "#1 #1".
void putShellNames(ExpandedCommand& command, const ShellPosition& at,
                   std::span<const std::string> names, bool programWord) {
  for (std::size_t k = 0; k < names.size(); ++k) {
    if (k > 0) {
      command.line.push_back(' ');
    }
    putShellName(command, at, names[k], programWord && k == 0);
  }
}

ExpandedCommand expandForPosixShell(std::string_view text, std::string_view name) {
  ExpandedCommand command;
  readShellTemplate(
      text, {.name = true},
      [&](const ShellPosition& at, Token, char following) {
        putShellName(command, at, name, isShellProgramWord(at, following));
      },
      [&](std::string_view piece) { command.line.append(piece); });
  return command;
}

ExpandedCommand expandBatchForPosixShell(std::string_view text,
                                         std::span<const std::string> names) {
  ExpandedCommand command;
  readShellTemplate(
      text, {.names = true},
      [&](const ShellPosition& at, Token, char following) {
        putShellNames(command, at, names, isShellProgramWord(at, following));
      },
      [&](std::string_view piece) { command.line.append(piece); });
  return command;
}

// A "#*" is a word of its own outside quotes: nothing of its word stands before it, no quote
// or escape is open, and a blank or an operator (or the end) follows it. In a comment the shell
// never sees it, and inside a substitution or backquotes it would stand in a command line the
// shell builds again: neither is the one command of the directory's names.
bool isShellWordOfItsOwn(const ShellPosition& at, char following) {
  return at.quote == ShellQuote::kNone && !at.escapeNext && !at.tokenStarted && !at.inComment &&
         !isInsideSubstitution(at) && (following == '\0' || isShellBreak(following));
}

// What a template's tokens say of it, as `read` finds them (readShellTemplate or
// readCmdTemplate); `ownWord(position, following)` tells whether a "#*" there stands as a word
// of its own.
template <typename Reader, typename OwnWord>
TemplateCheck checkTokens(std::string_view text, Reader read, OwnWord ownWord) {
  bool sawName = false;
  bool notAWord = false;
  std::size_t batchTokens = 0;
  read(
      text, LiveTokens{.name = true, .names = true},
      [&](const auto& at, Token token, char following) {
        if (token == Token::kName) {
          sawName = true;
          return;
        }
        ++batchTokens;
        notAWord = notAWord || !ownWord(at, following);
      },
      [](std::string_view) {});
  return templateCheck(sawName, batchTokens, notAWord);
}

TemplateCheck checkForPosixShell(std::string_view text) {
  return checkTokens(
      text,
      [](auto&&... arguments) {
        readShellTemplate(std::forward<decltype(arguments)>(arguments)...);
      },
      isShellWordOfItsOwn);
}

// --- cmd.exe ---

// cmd.exe replaces %NAME% by the variable's value before it reads quotes, and leaves the text
// alone when no variable has that name. So the "%" of a name stand outside quotes and every
// other character inside them: wherever a "%" of the name could begin or end a variable's name,
// that name holds a '"', which no variable's name does. (A "^" does not do: Wine's cmd.exe drops
// it before it looks for variables.) The program joins the pieces into one word. `quoted` says
// whether the text around the name is in quotes; the name leaves it so.
std::string cmdPieces(std::string_view name, bool quoted) {
  std::string pieces;
  bool inQuotes = quoted;
  for (char c : name) {
    if ((c == '%') == inQuotes) {
      pieces.push_back('"');
      inQuotes = !inQuotes;
    }
    pieces.push_back(c);
  }
  if (inQuotes != quoted) {
    pieces.push_back('"');
  }
  return pieces;
}

// Characters a Windows name cannot hold and that would end cmd.exe's quotes or line.
bool hasQuoteOrControl(std::string_view name) {
  for (char c : name) {
    if (c == '"' || static_cast<unsigned char>(c) < 32) {
      return true;
    }
  }
  return false;
}

// Where cmd.exe's reading of the template stands before the next character.
struct CmdPosition {
  bool inQuotes = false;
  bool escapeNext = false;   // an unquoted "^" escapes the next character
  bool commandStart = true;  // the next word, if it begins here, is a command's program
  char previous = '\0';
};

// The characters after which cmd.exe reads the next word as the program of a command.
bool isCmdCommandSeparator(char c) {
  return c == '&' || c == '|' || c == '(';
}

void readCmdCharacter(CmdPosition& at, char c) {
  const bool operatorCharacter = !at.escapeNext && !at.inQuotes && c != '"' && c != '^';
  if (at.escapeNext) {
    at.escapeNext = false;
  } else if (c == '"') {
    at.inQuotes = !at.inQuotes;
  } else if (c == '^' && !at.inQuotes) {
    at.escapeNext = true;
  }
  if (!operatorCharacter || (c != ' ' && c != '\t')) {
    at.commandStart = operatorCharacter && isCmdCommandSeparator(c);
  }
  at.previous = c;
}

// Where cmd.exe ends a word outside quotes: blanks and its operators (and either end).
bool isCmdBreak(char c) {
  return c == '\0' || c == ' ' || c == '\t' || c == '&' || c == '|' || c == '<' || c == '>' ||
         c == '(' || c == ')';
}

// A token that is a whole word of its own, outside quotes, where a command begins: cmd.exe
// would look its name up on PATH, so the name is written as ".\NAME", the found file.
bool isCmdProgramWord(const CmdPosition& at, char following) {
  return at.commandStart && !at.inQuotes && !at.escapeNext && isCmdBreak(at.previous) &&
         isCmdBreak(following);
}

void putCmdName(ExpandedCommand& command, const CmdPosition& at, std::string_view name,
                char following, bool programWord) {
  const bool besidePercent = at.previous == '%' || following == '%';
  if (besidePercent || hasQuoteOrControl(name) ||
      (at.escapeNext && !onlyAlnumOr(name, kCmdPlain))) {
    command.runnable = false;  // "%#1%" would name a variable; '"' or a line end, the quotes
    command.line += name;
  } else if (at.inQuotes) {
    command.line += cmdPieces(name, true);
  } else if (programWord) {
    // cmd.exe takes the quotes out of a program's path, so ".\" may stand before them too; a
    // path in quotes of its own is the form every cmd.exe reads.
    const std::string path = ".\\" + std::string(name);
    command.line += onlyAlnumOr(name, kCmdPlain) ? path : cmdPieces(path, false);
  } else {
    command.line += quoteForCmd(name);
  }
}

// Reads `text` as cmd.exe would: `onToken(at, token, following)` at each token of `live`, with
// the position before it and the character after it; `onText(piece)` with all other text.
template <typename OnToken, typename OnText>
void readCmdTemplate(std::string_view text, LiveTokens live, OnToken onToken, OnText onText) {
  CmdPosition at;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (const Token token = tokenAt(text, i, live); token != Token::kNone) {
      onToken(at, token, characterAfterToken(text, i));
      at.escapeNext = at.commandStart = false;
      at.previous = '\0';
      ++i;
      continue;
    }
    readCmdCharacter(at, text[i]);
    onText(text.substr(i, 1));
  }
}

ExpandedCommand expandForCmd(std::string_view text, std::string_view name) {
  ExpandedCommand command;
  readCmdTemplate(
      text, {.name = true},
      [&](const CmdPosition& at, Token, char following) {
        putCmdName(command, at, name, following, isCmdProgramWord(at, following));
      },
      [&](std::string_view piece) { command.line.append(piece); });
  return command;
}

ExpandedCommand expandBatchForCmd(std::string_view text, std::span<const std::string> names) {
  ExpandedCommand command;
  readCmdTemplate(
      text, {.names = true},
      [&](const CmdPosition& at, Token, char following) {
        for (std::size_t k = 0; k < names.size(); ++k) {
          if (k > 0) {
            command.line.push_back(' ');
          }
          putCmdName(command, at, names[k], following, k == 0 && isCmdProgramWord(at, following));
        }
      },
      [&](std::string_view piece) { command.line.append(piece); });
  return command;
}

TemplateCheck checkForCmd(std::string_view text) {
  return checkTokens(
      text,
      [](auto&&... arguments) { readCmdTemplate(std::forward<decltype(arguments)>(arguments)...); },
      [](const CmdPosition& at, char following) {
        return !at.inQuotes && !at.escapeNext && isCmdBreak(at.previous) && isCmdBreak(following);
      });
}

}  // namespace

ExpandedCommand expandCommandText(std::string_view templateText, std::string_view name,
                                  CommandSyntax syntax) {
  return syntax == CommandSyntax::kCmd ? expandForCmd(templateText, name)
                                       : expandForPosixShell(templateText, name);
}

ExpandedCommand expandBatchCommandText(std::string_view templateText,
                                       std::span<const std::string> names, CommandSyntax syntax) {
  return syntax == CommandSyntax::kCmd ? expandBatchForCmd(templateText, names)
                                       : expandBatchForPosixShell(templateText, names);
}

TemplateCheck checkCommandTemplate(std::string_view templateText, CommandSyntax syntax) {
  return syntax == CommandSyntax::kCmd ? checkForCmd(templateText)
                                       : checkForPosixShell(templateText);
}

std::string quoteForPosixShell(std::string_view name) {
  return quoteUnquotedShellName(name, true);
}

std::string quoteForCmd(std::string_view name) {
  if (!name.empty() && onlyAlnumOr(name, kCmdPlain)) {
    return std::string(name);
  }
  return name.empty() ? "\"\"" : cmdPieces(name, false);
}

}  // namespace vtq
