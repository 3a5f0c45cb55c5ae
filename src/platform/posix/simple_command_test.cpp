/*
 * Two tables drive simpleCommandWords from both sides. Lines in the first must split into exactly
 * the listed words, while lines in the second must yield no value, which hands them to the shell.
 * Each failure message prints the line in brackets, so that blanks at its ends stay visible.
 */
#include "platform/posix/simple_command.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vtq {
namespace {

TEST(SimpleCommandWords, SplitsLinesThatNeedNoShell) {
  // Quoted and bare pieces that touch form one word: 'a', then \', then 'b' gives a'b. Inside
  // double quotes a backslash goes only before $, `, " or another backslash, so "\x" keeps both
  // characters.
  const struct {
    const char* line;
    std::vector<std::string> words;
  } cases[] = {
      {"cat OLD.BAK", {"cat", "OLD.BAK"}},
      {"  rm   -f\tx  ", {"rm", "-f", "x"}},
      {"cp 'my file' 'a'\\''b' ./-n", {"cp", "my file", "a'b", "./-n"}},
      {"cat '$(x);`y`|*'", {"cat", "$(x);`y`|*"}},
      {"cat \"a b\" \"\\$\\`\\\"\\\\\" \"\\x\"", {"cat", "a b", "$`\"\\", "\\x"}},
      {"cat x'a b'y \"\"", {"cat", "xa by", ""}},
      {"cat \\*", {"cat", "*"}},
      {"cat a=b c%d@e,f:g+h", {"cat", "a=b", "c%d@e,f:g+h"}},
      {"cat '\xff\xfe' r\xc3\xa9sum\xc3\xa9", {"cat", "\xff\xfe", "r\xc3\xa9sum\xc3\xa9"}},
      {"cat 'a\nb'", {"cat", "a\nb"}},
      {"'cat' x", {"cat", "x"}},
  };
  for (const auto& c : cases) {
    const auto words = simpleCommandWords(c.line);
    // ASSERT leaves the test here, so the dereference below never meets an empty optional; the
    // remaining cases are then not run.
    ASSERT_TRUE(words.has_value()) << "[" << c.line << "]";
    EXPECT_EQ(*words, c.words) << "[" << c.line << "]";
  }
}

TEST(SimpleCommandWords, LeavesToTheShellWhatItWouldChange) {
  // A'=1' has no "=" in its raw leading text, but is refused because the unquoted word is A=1.
  const char* const lines[] = {
      "", "   ", "cat a; rm b", "cat a | wc", "cat a && b", "cat a &", "cat <a", "cat >a",
      "cat $HOME", "cat \"$HOME\"", "cat `x`", "cat \"`x`\"", "cat *.txt", "cat a?", "cat [ab]",
      "cat {a,b}", "cat ~/x", "cat #x", "cat a\nrm b", "cat a\\\nb", "cat \"a\\\nb\"", "(cat a)",
      "cat 'open", "cat \"open", "cat a\\", "! cat a", "cat !x", "cat a^b",
      // Assignments, paths, and words the shell runs itself.
      "A=1 cat x", "A'=1' cat", "a=b", "./prog x", "/bin/cat x", "'' x", "echo x", "cd x",
      "test -f x", "[ -f x ]", "true", "false", "printf x", "pwd", "kill 1", "read x", "exec cat",
      "exit", "export A", "set x", "unset A", ". x", ": x", "eval x", "trap x", "type x",
      "command cat", "alias a", "umask", "ulimit", "wait", "jobs", "fg", "bg", "getopts a b",
      "hash", "times", "shift", "return", "break", "continue", "readonly A", "local a", "if", "for",
      "while", "case", "{", "}", "time cat", "source x", "declare", "env", "printenv"};
  for (const char* line : lines) {
    EXPECT_FALSE(simpleCommandWords(line).has_value()) << "[" << line << "]";
  }
}

}  // namespace
}  // namespace vtq
