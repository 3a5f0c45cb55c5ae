// Fuzzes the expansion of a command template for a found name (the input's two NUL-separated
// parts), and of a template with "#*" for that name once and twice. The expanded line is read back
// as /bin/sh reads it, and its words must be the template's words with the name in place of every
// "#1" (glued text kept; "./" before a name that begins with "-" where it begins a word outside
// quotes, allowed where it begins a word's value otherwise; "./" before any name that is a
// command's program word), every character of the name that the
// shell treats specially quoted, and nothing added or taken away between words. Templates whose
// reading needs more than words and operators (substitutions, comments, here documents,
// arithmetic) are only expanded, for the sanitizers.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "search/match_command.h"

namespace vtq {
namespace {

using fuzz::escaped;
using fuzz::reportFinding;

constexpr std::size_t kMaxInput = 2000;

// The expansion under test, with the POSIX shell's rules: the line that would run, or nothing
// when the expansion refuses to run one. The one place that names its signature.
std::optional<std::string> expandForPosixShell(std::string_view templateText,
                                               std::string_view name) {
  const ExpandedCommand expanded = expandCommand(templateText, name, CommandSyntax::kPosixShell);
  return expanded.runnable ? std::optional<std::string>(expanded.line) : std::nullopt;
}

enum class Quoting { kNone, kSingle, kDouble };

// One character of a word, or (in a template) the place of a "#1".
struct Piece {
  char byte = 0;
  bool quoted = false;
  bool isName = false;
  Quoting nameQuoting = Quoting::kNone;  // the quoting in force at the "#1"
  bool nameBeginsWord = false;           // no text of the word stands before the "#1"
  bool nameFirstValue = false;           // nothing of the word's value stands before it
  bool nameIsProgram = false;            // a word of its own outside quotes that begins a command
};

struct Token {
  enum Kind { kWord, kOperator, kComment } kind = kWord;
  std::vector<Piece> pieces;  // the word's characters; an operator's one character
};

// A command line read as words and operators, the way /bin/sh splits it before expansions.
struct Reading {
  std::vector<Token> tokens;
  Quoting openAtEnd = Quoting::kNone;  // a quote left open at the end of the text
  bool onlyWords = true;               // false when substitutions, comments or here documents occur
};

bool isOperator(char c) {
  return c == '|' || c == '&' || c == ';' || c == '<' || c == '>' || c == '(' || c == ')' ||
         c == '\n';
}

// A character that means something to the shell when it stands outside quotes.
bool isSpecialUnquoted(char c) {
  const auto byte = static_cast<unsigned char>(c);
  const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  return !alnum && byte < 0x80 && std::string_view("._+-,:@%/").find(c) == std::string_view::npos;
}

class ShellReader {
 public:
  ShellReader(std::string_view text, bool placeholders)
      : text_(text), placeholders_(placeholders) {}

  Reading read() {
    while (at_ < text_.size()) {
      switch (quoting_) {
        case Quoting::kNone:
          readUnquoted();
          break;
        case Quoting::kSingle:
          readSingleQuoted();
          break;
        case Quoting::kDouble:
          readDoubleQuoted();
          break;
      }
    }
    endWord();
    reading_.openAtEnd = quoting_;
    return reading_;
  }

 private:
  char peek(std::size_t ahead) const {
    return at_ + ahead < text_.size() ? text_[at_ + ahead] : '\0';
  }

  bool atPlaceholder() const { return placeholders_ && peek(0) == '#' && peek(1) == '1'; }

  // After a placeholder: the word ends with it.
  bool endsWordAfterName() const {
    const char after = peek(2);
    return after == '\0' || after == ' ' || after == '\t' || isOperator(after);
  }

  // The next word is a command's first: at the start, or after ";", "&", "|", "(" or a line end.
  bool beginsCommand() const {
    if (reading_.tokens.empty()) {
      return true;
    }
    const Token& last = reading_.tokens.back();
    return last.kind == Token::kOperator &&
           std::string_view(";&|(\n").find(last.pieces[0].byte) != std::string_view::npos;
  }

  void add(char byte, bool quoted) {
    inWord_ = true;
    word_.push_back({byte, quoted});
  }

  void addName() {
    Piece name;
    name.isName = true;
    name.nameQuoting = quoting_;
    name.nameBeginsWord = !inWord_;
    name.nameFirstValue = word_.empty();
    name.nameIsProgram =
        quoting_ == Quoting::kNone && !inWord_ && endsWordAfterName() && beginsCommand();
    inWord_ = true;
    word_.push_back(name);
    at_ += 2;
  }

  void endWord() {
    if (inWord_) {
      reading_.tokens.push_back({Token::kWord, word_});
    }
    word_.clear();
    inWord_ = false;
  }

  void readUnquoted() {
    const char c = peek(0);
    if (atPlaceholder()) {
      addName();
    } else if (c == ' ' || c == '\t') {
      endWord();
      ++at_;
    } else if (isOperator(c)) {
      endWord();
      // "<<" begins a here document; "((" is arithmetic to bash, where quotes are plain text.
      reading_.onlyWords =
          reading_.onlyWords && !(c == '<' && peek(1) == '<') && !(c == '(' && peek(1) == '(');
      reading_.tokens.push_back({Token::kOperator, {{c, false}}});
      ++at_;
    } else if (c == '#' && !inWord_) {
      endWord();
      reading_.onlyWords = false;
      reading_.tokens.push_back({Token::kComment, {}});
      while (at_ < text_.size() && text_[at_] != '\n') {
        ++at_;
      }
    } else if (c == '\'' || c == '"') {
      inWord_ = true;
      quoting_ = c == '\'' ? Quoting::kSingle : Quoting::kDouble;
      ++at_;
    } else if (c == '\\') {
      readEscape(/*inDoubleQuotes=*/false);
    } else {
      reading_.onlyWords = reading_.onlyWords && c != '$' && c != '`';
      add(c, false);
      ++at_;
    }
  }

  void readSingleQuoted() {
    if (atPlaceholder()) {
      addName();
    } else if (peek(0) == '\'') {
      quoting_ = Quoting::kNone;
      ++at_;
    } else {
      add(text_[at_++], true);
    }
  }

  void readDoubleQuoted() {
    const char c = peek(0);
    if (atPlaceholder()) {
      addName();
    } else if (c == '"') {
      quoting_ = Quoting::kNone;
      ++at_;
    } else if (c == '\\') {
      readEscape(/*inDoubleQuotes=*/true);
    } else {
      reading_.onlyWords = reading_.onlyWords && c != '$' && c != '`';
      add(c, true);
      ++at_;
    }
  }

  // A backslash outside quotes quotes the next character; inside double quotes only "$", "`",
  // '"', "\" and a line break. Before a line break it joins the lines.
  void readEscape(bool inDoubleQuotes) {
    const char next = peek(1);
    if (at_ + 1 >= text_.size()) {
      reading_.onlyWords = false;  // a backslash ending the text: shells differ
      add('\\', true);
      ++at_;
    } else if (next == '\n') {
      at_ += 2;
    } else if (!inDoubleQuotes || std::string_view("$`\"\\").find(next) != std::string_view::npos) {
      add(next, true);
      at_ += 2;
    } else {
      add('\\', true);
      ++at_;
    }
  }

  std::string_view text_;
  bool placeholders_;
  std::size_t at_ = 0;
  Quoting quoting_ = Quoting::kNone;
  bool inWord_ = false;
  std::vector<Piece> word_;
  Reading reading_;
};

// Whether the line's word `got`, from `at`, is the template's word `want` from `piece` with the
// name put in.
bool wordMatches(const std::vector<Piece>& want, std::size_t piece, const std::vector<Piece>& got,
                 std::size_t at, std::string_view name) {
  if (piece == want.size()) {
    return at == got.size();
  }
  const Piece& p = want[piece];
  if (!p.isName) {
    return at < got.size() && got[at].byte == p.byte &&
           (!isSpecialUnquoted(p.byte) || got[at].quoted == p.quoted) &&
           wordMatches(want, piece + 1, got, at + 1, name);
  }
  auto nameAt = [&](std::size_t from, std::string_view text) {
    if (got.size() - from < text.size()) {
      return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
      const Piece& g = got[from + i];
      if (g.byte != text[i] || (isSpecialUnquoted(g.byte) && !g.quoted)) {
        return false;
      }
    }
    return wordMatches(want, piece + 1, got, from + text.size(), name);
  };
  // A command's program word is the found file by its path, never a program found on PATH.
  if (p.nameIsProgram) {
    return nameAt(at, "./" + std::string(name));
  }
  // A name that begins with "-" and a word, outside quotes, must not read as an option; "./"
  // before it names the same file. Where the word's value begins with it in some other way (in
  // quotes, after an empty quote) the guard is allowed; within a word it would change the text.
  if (name.front() != '-' || !p.nameFirstValue) {
    return nameAt(at, name);
  }
  const std::string guarded = "./" + std::string(name);
  if (p.nameQuoting == Quoting::kNone && p.nameBeginsWord) {
    return nameAt(at, guarded);
  }
  return nameAt(at, guarded) || nameAt(at, name);
}

bool tokensMatch(const Reading& want, const Reading& got, std::string_view name) {
  if (want.tokens.size() != got.tokens.size()) {
    return false;
  }
  for (std::size_t i = 0; i < want.tokens.size(); ++i) {
    const Token& w = want.tokens[i];
    const Token& g = got.tokens[i];
    if (w.kind != g.kind || !wordMatches(w.pieces, 0, g.pieces, 0, name)) {
      return false;
    }
  }
  return true;
}

void checkExpansion(std::string_view templateText, std::string_view name) {
  const std::optional<std::string> expanded = expandForPosixShell(templateText, name);
  const bool hasPlaceholder = templateText.find("#1") != std::string_view::npos;
  if (!hasPlaceholder && expanded != templateText) {
    reportFinding("a template without a placeholder was changed or refused",
                  {{"template", escaped(templateText)},
                   {"line", expanded ? escaped(*expanded) : "(refused)"}});
  }
  const Reading want = ShellReader(templateText, /*placeholders=*/true).read();
  // An escaped "\#1" is a literal "#1" to the shell: what the user meant is not clear.
  if (!want.onlyWords || templateText.find("\\#1") != std::string_view::npos) {
    return;
  }
  // Plain quoting can always be followed, so such a line must never be refused.
  if (!expanded) {
    reportFinding("a template of plain words and quotes was refused",
                  {{"template", escaped(templateText)}, {"name", escaped(name)}});
  }
  const std::string& line = *expanded;
  const Reading got = ShellReader(line, /*placeholders=*/false).read();
  const bool quotesAgree = got.openAtEnd == want.openAtEnd || got.openAtEnd == Quoting::kNone;
  if (!got.onlyWords || !quotesAgree || !tokensMatch(want, got, name)) {
    reportFinding(
        "the shell words of the line are not the template's with the name put in",
        {{"template", escaped(templateText)}, {"name", escaped(name)}, {"line", escaped(line)}});
  }
}

// A template whose every "#*" is a word of its own outside quotes: its batch line for one name
// must be the line of the same template with "#1" in place of each "#*", and for a name twice
// the line with "#1 #1" there, whose shell words are then checked as any template's.
void checkBatchExpansion(std::string_view templateText, const std::string& name) {
  if (checkCommandTemplate(templateText, CommandSyntax::kPosixShell).use != TemplateUse::kBatch) {
    return;
  }
  std::string once;
  std::string twice;
  for (std::size_t i = 0; i < templateText.size(); ++i) {
    if (templateText.substr(i, 2) == "#*") {
      once += "#1";
      twice += "#1 #1";
      ++i;
    } else {
      once += templateText[i];
      twice += templateText[i];
    }
  }
  const std::string pair[] = {name, name};
  const struct {
    std::span<const std::string> names;
    const std::string& perMatch;
  } cases[] = {{std::span(pair, 1), once}, {std::span(pair, 2), twice}};
  for (const auto& c : cases) {
    const ExpandedCommand batch =
        expandBatchCommand(templateText, c.names, CommandSyntax::kPosixShell);
    const ExpandedCommand single = expandCommand(c.perMatch, name, CommandSyntax::kPosixShell);
    if (batch.line != single.line || batch.runnable != single.runnable) {
      reportFinding("a name of a batch is not written as #1 would be written there",
                    {{"template", escaped(templateText)},
                     {"name", escaped(name)},
                     {"batch line", escaped(batch.line)},
                     {"#1 line", escaped(single.line)}});
    }
  }
  checkExpansion(twice, name);
}

}  // namespace
}  // namespace vtq

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > vtq::kMaxInput) {
    return 0;
  }
  const std::vector<std::string> parts = vtq::fuzz::splitAtNul(data, size);
  // A found name is never empty and holds no "/"; a command clause holds no "]".
  if (parts.size() != 2 || parts[1].empty() || parts[1].find('/') != std::string::npos ||
      parts[0].find(']') != std::string::npos) {
    return 0;
  }
  vtq::checkExpansion(parts[0], parts[1]);
  vtq::checkBatchExpansion(parts[0], parts[1]);
  return 0;
}
