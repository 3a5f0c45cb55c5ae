#include "platform/posix/simple_command.h"

#include <algorithm>
#include <iterator>

namespace vtq {
namespace {

// Sorted, for a binary search. `env` and `printenv` show the environment the shell passes on,
// whose order only the shell itself reproduces.
constexpr std::string_view kShellWords[] = {
    "!",        ".",        ":",       "[",        "[[",        "]]",       "alias",  "bg",
    "bind",     "break",    "builtin", "caller",   "case",      "cd",       "chdir",  "command",
    "compgen",  "complete", "compopt", "continue", "declare",   "dirs",     "disown", "do",
    "done",     "echo",     "elif",    "else",     "enable",    "env",      "esac",   "eval",
    "exec",     "exit",     "export",  "false",    "fc",        "fg",       "fi",     "for",
    "function", "getopts",  "hash",    "help",     "history",   "if",       "in",     "jobs",
    "kill",     "let",      "local",   "logout",   "mapfile",   "newgrp",   "popd",   "printenv",
    "printf",   "pushd",    "pwd",     "read",     "readarray", "readonly", "return", "select",
    "set",      "shift",    "shopt",   "source",   "suspend",   "test",     "then",   "time",
    "times",    "trap",     "true",    "type",     "typeset",   "ulimit",   "umask",  "unalias",
    "unset",    "until",    "wait",    "while",    "{",         "}"};

static_assert(std::is_sorted(std::begin(kShellWords), std::end(kShellWords)));

bool isPlainWordCharacter(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         byte >= 0x80 || std::string_view("-_./+,:@%=").find(c) != std::string_view::npos;
}

// Reads one quoted or escaped piece at `at` into `word`; false when the shell would do more
// with it than take its text.
bool readQuoted(std::string_view line, std::size_t& at, std::string& word) {
  const char opening = line[at++];
  if (opening == '\\') {
    if (at >= line.size() || line[at] == '\n') {
      return false;  // a line continuation
    }
    word.push_back(line[at++]);
    return true;
  }
  while (at < line.size() && line[at] != opening) {
    const char c = line[at++];
    if (opening == '"' && (c == '$' || c == '`')) {
      return false;
    }
    if (opening == '"' && c == '\\' && at < line.size()) {
      const char next = line[at];
      if (next == '\n') {
        return false;
      }
      if (next == '$' || next == '`' || next == '"' || next == '\\') {
        word.push_back(next);
        ++at;
        continue;
      }
    }
    word.push_back(c);
  }
  if (at >= line.size()) {
    return false;  // left open: the shell reports it
  }
  ++at;
  return true;
}

bool isBlank(char c) {
  return c == ' ' || c == '\t';
}

// Splits `line` into words; false at the first character that needs the shell.
bool splitWords(std::string_view line, std::vector<std::string>& words) {
  std::size_t at = 0;
  while (true) {
    while (at < line.size() && isBlank(line[at])) {
      ++at;
    }
    if (at >= line.size()) {
      return true;
    }
    std::string word;
    while (at < line.size() && !isBlank(line[at])) {
      const char c = line[at];
      if (c == '\'' || c == '"' || c == '\\') {
        if (!readQuoted(line, at, word)) {
          return false;
        }
      } else if (isPlainWordCharacter(c)) {
        word.push_back(c);
        ++at;
      } else {
        return false;
      }
    }
    words.push_back(std::move(word));
  }
}

// The first word's raw text up to its first quote or escape, where the shell decides whether it
// is an assignment.
std::string_view leadingText(std::string_view line) {
  const std::size_t start = line.find_first_not_of(" \t");
  if (start == std::string_view::npos) {
    return {};
  }
  const std::size_t end = line.find_first_of(" \t'\"\\", start);
  return line.substr(start, end == std::string_view::npos ? end : end - start);
}

}  // namespace

bool isShellKeywordOrBuiltin(std::string_view word) {
  return std::binary_search(std::begin(kShellWords), std::end(kShellWords), word);
}

std::optional<std::vector<std::string>> simpleCommandWords(std::string_view line) {
  std::vector<std::string> words;
  if (!splitWords(line, words) || words.empty()) {
    return std::nullopt;
  }
  const std::string& program = words.front();
  if (program.empty() || program.find('/') != std::string::npos ||
      program.find('=') != std::string::npos ||
      leadingText(line).find('=') != std::string_view::npos || isShellKeywordOrBuiltin(program)) {
    return std::nullopt;
  }
  return words;
}

}  // namespace vtq
