// A name put in after each operator character of the interpreters, in the user's quotes and
// outside them, read back by a small reader of each interpreter's quoting: the name must come out
// as one piece of one word, with none of its characters read as an operator, an expansion, a
// quote or a comment, and the text after it read as it would be without the name.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "dos/command_quoting.h"

namespace vtq {
namespace {

// Every character that ends a word and begins another command, a redirection or a group.
const std::vector<std::string> kOperators = {";", "&", "|", "<", ">", "(", ")", "\n"};

// Each would run a command, read a variable, split into words, end the user's quotes or read as
// an option if a shell or cmd.exe read any of it as its own syntax.
const std::vector<std::string> kHostileNames = {
    "$(touch PWNED)",
    "`id`",
    "a\"b",
    "a'b",
    "x;rm -rf y",
    "%PATH%",
    "a&b",
    "^",
    "a\nb",
    "-rf",
    "a|b c",
    "<in >out",
    "(x)",
    ")(touch P)",
    "a\\b",
    "#x",
    "~x",
    "*",
    "x[$(touch P)]",
    "'$(x)'",
    "\"$(x)\"",
    "!x",
    "a%%b",
    "%",
    "a^&b",
    "\xff\xfe",
    "x\\",
    "-n;id",
    "x'\\'';id;'",
};

std::string withOperator(std::string_view form, std::string_view op) {
  std::string text;
  for (char c : form) {
    text += c == 'O' ? std::string(op) : std::string(1, c);
  }
  return text;
}

// The text with its control characters written as escapes, for the failure messages.
std::string shown(std::string_view text) {
  std::string out;
  for (char c : text) {
    out += c == '\n' ? std::string("\\n") : std::string(1, c);
  }
  return out;
}

// --- the POSIX shell's reading ---

// One character of a word as /bin/sh reads it: `literal` when no expansion, globbing or field
// splitting can act on it. In a template, the place of its "#1".
struct ShellChar {
  char byte = 0;
  bool literal = false;
  bool isName = false;
  bool nameBeginsValue = false;  // nothing of the word's value stands before the "#1"
  bool nameIsProgram = false;    // the "#1" is a whole word outside quotes beginning a command
};

struct ShellToken {
  enum Kind { kWord, kOperator, kComment } kind = kWord;
  std::vector<ShellChar> chars;
};

struct ShellReading {
  std::vector<ShellToken> tokens;
  char openQuote = 0;  // a quote left open at the end
};

bool isShellOperator(char c) {
  return std::string_view(";&|<>()\n").find(c) != std::string_view::npos;
}

// A character the shell acts on when it stands unquoted.
bool isShellSpecial(char c) {
  const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  return !alnum && static_cast<unsigned char>(c) < 0x80 &&
         std::string_view("._+-,:@%/").find(c) == std::string_view::npos;
}

// The words and operators of `text` as /bin/sh splits them; with `placeholders`, each "#1" is
// the place of a name.
class ShellLineReader {
 public:
  ShellLineReader(std::string_view text, bool placeholders)
      : text_(text), placeholders_(placeholders) {}

  ShellReading read() {
    for (at_ = 0; at_ < text_.size(); ++at_) {
      if (placeholders_ && text_.substr(at_, 2) == "#1") {
        word_.push_back({0, true, true, word_.empty(), beginsCommand()});
        inWord_ = true;
        ++at_;
      } else if (quote_ == '\'') {
        readSingleQuoted();
      } else if (quote_ == '"') {
        readDoubleQuoted();
      } else {
        readUnquoted();
      }
    }
    endWord();
    reading_.openQuote = quote_;
    return reading_;
  }

 private:
  char next() const { return at_ + 1 < text_.size() ? text_[at_ + 1] : '\0'; }

  // At a "#1": it is a word of its own outside quotes, and the first word of the text or of a
  // command after ";", "&", "|", "(" or a line end.
  bool beginsCommand() const {
    const char after = at_ + 2 < text_.size() ? text_[at_ + 2] : ' ';
    const bool ownWord = after == ' ' || after == '\t' || isShellOperator(after);
    const bool afterSeparator =
        reading_.tokens.empty() ||
        (reading_.tokens.back().kind == ShellToken::kOperator &&
         std::string_view(";&|(\n").find(reading_.tokens.back().chars[0].byte) !=
             std::string_view::npos);
    return quote_ == 0 && !inWord_ && ownWord && afterSeparator;
  }

  void add(char c, bool literal) {
    word_.push_back({c, literal});
    inWord_ = true;
  }

  void endWord() {
    if (inWord_) {
      reading_.tokens.push_back({ShellToken::kWord, word_});
    }
    word_.clear();
    inWord_ = false;
  }

  // A "\" quotes the next character; before a line end both vanish, joining the lines.
  void readEscaped() {
    if (next() != '\n') {
      add(next(), true);
    }
    ++at_;
  }

  void readSingleQuoted() {
    if (text_[at_] == '\'') {
      quote_ = 0;
    } else {
      add(text_[at_], true);
    }
  }

  void readDoubleQuoted() {
    const char c = text_[at_];
    if (c == '"') {
      quote_ = 0;
    } else if (c == '\\' && next() != '\0' &&
               std::string_view("$`\"\\\n").find(next()) != std::string_view::npos) {
      readEscaped();
    } else {
      add(c, c != '$' && c != '`');  // both still expand inside double quotes
    }
  }

  void readUnquoted() {
    const char c = text_[at_];
    if (c == '\\' && next() != '\0') {
      readEscaped();
    } else if (c == '\'' || c == '"') {
      quote_ = c;
      inWord_ = true;
    } else if (c == ' ' || c == '\t') {
      endWord();
    } else if (isShellOperator(c)) {
      endWord();
      reading_.tokens.push_back({ShellToken::kOperator, {{c, false}}});
    } else if (c == '#' && !inWord_) {
      reading_.tokens.push_back({ShellToken::kComment, {}});
      while (at_ + 1 < text_.size() && text_[at_ + 1] != '\n') {
        ++at_;
      }
    } else {
      add(c, false);
    }
  }

  std::string_view text_;
  bool placeholders_;
  std::size_t at_ = 0;
  char quote_ = 0;
  bool inWord_ = false;
  std::vector<ShellChar> word_;
  ShellReading reading_;
};

// The first difference between a word of the line and the template's word with the name put in
// ("./" before a name that begins with "-" where it begins the word's value, and before any name
// that is a command's program), or "".
std::string wordDifference(const std::vector<ShellChar>& want, const std::vector<ShellChar>& got,
                           std::string_view name) {
  std::vector<ShellChar> expected;
  for (const ShellChar& w : want) {
    if (!w.isName) {
      expected.push_back(w);
      continue;
    }
    const bool guarded = w.nameIsProgram || (w.nameBeginsValue && name.front() == '-');
    const std::string put = (guarded ? "./" : "") + std::string(name);
    for (char c : put) {
      expected.push_back({c, true});  // every character of the name must be literal
    }
  }
  if (expected.size() != got.size()) {
    return "a word of " + std::to_string(got.size()) + " characters where " +
           std::to_string(expected.size()) + " were due";
  }
  for (std::size_t i = 0; i < got.size(); ++i) {
    if (got[i].byte != expected[i].byte) {
      return "character " + std::to_string(i) + " of a word differs";
    }
    if (isShellSpecial(got[i].byte) && got[i].literal != expected[i].literal) {
      return std::string("character '") + shown(std::string(1, got[i].byte)) + "' " +
             (got[i].literal ? "quoted" : "unquoted");
    }
  }
  return "";
}

// The first difference between the line's reading and the template's with the name put in, or
// "".
std::string readingDifference(std::string_view templateText, std::string_view line,
                              std::string_view name) {
  const ShellReading want = ShellLineReader(templateText, true).read();
  const ShellReading got = ShellLineReader(line, false).read();
  if (want.openQuote != got.openQuote) {
    return "the line ends in other quotes than the template";
  }
  if (want.tokens.size() != got.tokens.size()) {
    return std::to_string(got.tokens.size()) + " tokens where the template has " +
           std::to_string(want.tokens.size());
  }
  for (std::size_t i = 0; i < want.tokens.size(); ++i) {
    const ShellToken& w = want.tokens[i];
    const ShellToken& g = got.tokens[i];
    if (w.kind != g.kind) {
      return "token " + std::to_string(i) + " is of another kind";
    }
    if (const std::string difference = wordDifference(w.chars, g.chars, name);
        !difference.empty()) {
      return "token " + std::to_string(i) + ": " + difference;
    }
  }
  return "";
}

// Each form with "O" for the operator: "#1" after it in single quotes, in double quotes, and
// outside quotes (beginning a word, in quotes that begin a word, glued on, after an escaped one).
const std::vector<std::string> kShellForms = {
    "'xO#1'", "'O#1y'",   "\"xO#1\"", "\"O#1y\"", "xO#1",
    "xO'#1'", "xO\"#1\"", "'x'O#1y",  "x O #1",   "x\\O#1",
};

TEST(CommandQuotingAfterOperators, PosixShellKeepsTheNameOneLiteralPieceOfItsWord) {
  for (const std::string& op : kOperators) {
    for (const std::string& form : kShellForms) {
      const std::string templateText = "echo " + withOperator(form, op);
      for (const std::string& name : kHostileNames) {
        const ExpandedCommand command =
            expandCommandText(templateText, name, CommandSyntax::kPosixShell);
        const std::string where = "template [" + shown(templateText) + "] name [" + shown(name) +
                                  "] line [" + shown(command.line) + "]";
        EXPECT_TRUE(command.runnable) << where;
        EXPECT_EQ(readingDifference(templateText, command.line, name), "") << where;
      }
    }
  }
}

// --- cmd.exe's reading ---

// A character cmd.exe acts on where it stands outside quotes and unescaped.
bool isCmdSpecial(char c) {
  return std::string_view("&|<>()^ \t,;=").find(c) != std::string_view::npos;
}

bool isControlOrQuote(std::string_view name) {
  for (char c : name) {
    if (c == '"' || static_cast<unsigned char>(c) < 32) {
      return true;
    }
  }
  return false;
}

// Whether the "%" at `at` of `line` can pair with a "%" before or after it into a variable's
// name: only text holding a '"', which no variable's name does, keeps them apart.
bool percentCanPair(std::string_view line, std::size_t at) {
  const std::size_t before = at == 0 ? std::string_view::npos : line.rfind('%', at - 1);
  const std::size_t after = line.find('%', at + 1);
  auto pairs = [&](std::size_t from, std::size_t to) {
    return to > from + 1 && line.substr(from + 1, to - from - 1).find('"') == std::string::npos;
  };
  return (before != std::string_view::npos && pairs(before, at)) ||
         (after != std::string_view::npos && pairs(at, after));
}

// Whether the "#1" at `token` is a word of its own outside quotes and escapes where cmd.exe
// begins a command: at the start or after "&", "|" or "(", blanks between.
bool cmdBeginsCommand(std::string_view templateText, std::size_t token) {
  bool inQuotes = false;
  bool escaped = false;
  char lastOperator = '&';  // the start of the line begins a command too
  bool wordSince = false;
  for (std::size_t i = 0; i < token; ++i) {
    const char c = templateText[i];
    if (escaped) {
      escaped = false;
      wordSince = true;
    } else if (c == '"') {
      inQuotes = !inQuotes;
      wordSince = true;
    } else if (inQuotes || c == '^') {
      escaped = !inQuotes;
      wordSince = true;
    } else if (std::string_view("&|()<>\n").find(c) != std::string_view::npos) {
      lastOperator = c;
      wordSince = false;
    } else if (c != ' ' && c != '\t') {
      wordSince = true;
    }
  }
  const char after = token + 2 < templateText.size() ? templateText[token + 2] : ' ';
  const bool ownWord = std::string_view(" \t&|()<>").find(after) != std::string_view::npos;
  return !wordSince && !inQuotes && !escaped && ownWord &&
         std::string_view("&|(").find(lastOperator) != std::string_view::npos;
}

// The first fault of the name's text in a cmd.exe line, or "": the text the template had around
// "#1" is kept as it was, the name's own characters come out as the name once its quotes are
// taken away, each one cmd.exe acts on is inside quotes or escaped, no "%" of it can pair into a
// variable's name, and the quoting after the name is the quoting before it.
std::string cmdWordDifference(std::string_view templateText, std::string_view line,
                              std::string_view name) {
  const std::size_t token = templateText.find("#1");
  const std::string_view prefix = templateText.substr(0, token);
  const std::string_view suffix = templateText.substr(token + 2);
  if (line.size() < prefix.size() + suffix.size() || line.substr(0, prefix.size()) != prefix ||
      line.substr(line.size() - suffix.size()) != suffix) {
    return "the template's text around the name was changed";
  }
  const std::size_t nameEnd = line.size() - suffix.size();
  bool inQuotes = false;
  bool escaped = false;
  bool quotesBefore = false;
  std::string unquoted;
  for (std::size_t i = 0; i < nameEnd; ++i) {
    const char c = line[i];
    if (i == prefix.size()) {
      quotesBefore = inQuotes;
      if (escaped) {
        return "the name begins with an escaped character";
      }
    }
    if (i >= prefix.size()) {
      if (c != '"' || escaped) {
        unquoted.push_back(c);
      }
      if (isCmdSpecial(c) && !inQuotes && !escaped) {
        return std::string("'") + c + "' of the name outside quotes";
      }
      if (c == '%' && percentCanPair(line, i)) {
        return "a '%' of the name can pair into a variable's name";
      }
    }
    if (escaped) {
      escaped = false;
    } else if (c == '"') {
      inQuotes = !inQuotes;
    } else if (c == '^' && !inQuotes) {
      escaped = true;
    }
  }
  if (unquoted != name) {
    return "the name's characters read as [" + shown(unquoted) + "]";
  }
  if (inQuotes != quotesBefore || escaped) {
    return "the quoting after the name is not the quoting before it";
  }
  return "";
}

// As cmdWordDifference, with ".\" before the name where it is a command's program.
std::string cmdDifference(std::string_view templateText, std::string_view line,
                          std::string_view name) {
  if (cmdBeginsCommand(templateText, templateText.find("#1"))) {
    return cmdWordDifference(templateText, line, ".\\" + std::string(name));
  }
  return cmdWordDifference(templateText, line, name);
}

// Each form with "O" for the operator. A "'" is an ordinary character to cmd.exe, so "'xO#1'"
// puts the name outside quotes after an operator.
const std::vector<std::string> kCmdForms = {
    "'xO#1'", "\"xO#1\"", "\"O#1y\"", "xO#1", "xO\"#1\"", "\"x\"O#1y", "x O #1", "x^O#1",
};

TEST(CommandQuotingAfterOperators, CmdKeepsEverySpecialCharacterOfTheNameInQuotes) {
  for (const std::string& op : kOperators) {
    for (const std::string& form : kCmdForms) {
      const std::string templateText = "echo " + withOperator(form, op);
      for (const std::string& name : kHostileNames) {
        const ExpandedCommand command = expandCommandText(templateText, name, CommandSyntax::kCmd);
        const std::string where = "template [" + shown(templateText) + "] name [" + shown(name) +
                                  "] line [" + shown(command.line) + "]";
        // A '"' or a line end in a name would end cmd.exe's quotes or its line wherever it stood.
        EXPECT_EQ(command.runnable, !isControlOrQuote(name)) << where;
        if (command.runnable) {
          EXPECT_EQ(cmdDifference(templateText, command.line, name), "") << where;
        }
      }
    }
  }
}

}  // namespace
}  // namespace vtq
