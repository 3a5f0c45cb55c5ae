#include "dos/command_quoting.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace vtq {
namespace {

struct ExpansionCase {
  const char* templateText;
  std::string name;
  const char* line;  // nullptr: the line must not run
};

void expectExpansions(CommandSyntax syntax, const std::vector<ExpansionCase>& cases) {
  for (const ExpansionCase& c : cases) {
    const ExpandedCommand command = expandCommandText(c.templateText, c.name, syntax);
    const std::string where =
        std::string("template [") + c.templateText + "] name [" + c.name + "]";
    if (c.line == nullptr) {
      EXPECT_FALSE(command.runnable) << where << " gave [" << command.line << "]";
    } else {
      EXPECT_TRUE(command.runnable) << where;
      EXPECT_EQ(command.line, c.line) << where;
    }
  }
}

TEST(ExpandCommandText, PosixShellQuotesForTheQuotingInForce) {
  expectExpansions(
      CommandSyntax::kPosixShell,
      {
          // Outside quotes: single quotes when needed, "./" only where the name begins a word.
          {"rm #1", "OLD.BAK", "rm OLD.BAK"},
          {"rm #1", "my file", "rm 'my file'"},
          {"rm #1", "it's", "rm 'it'\\''s'"},
          {"rm #1", "-rf", "rm ./-rf"},
          {"rm -- #1", "-my file", "rm -- './-my file'"},
          {"echo x#1y", "-n.txt", "echo x-n.txty"},
          {"echo x#1y", "a b", "echo x'a b'y"},
          {"mv #1 #1.old", "a b", "mv 'a b' 'a b'.old"},
          {"echo >#1", "-x", "echo >./-x"},
          {"a=#1 env", "a b", "a='a b' env"},
          {"echo a#b #1", "a b", "echo a#b 'a b'"},
          {"rm #1", "\xff\xfe", "rm '\xff\xfe'"},
          // Inside single quotes: the name as is, each "'" closed, escaped and reopened.
          {"cat '#1'", "$(touch PWNED).txt", "cat '$(touch PWNED).txt'"},
          {"cat '#1'", "it's", "cat 'it'\\''s'"},
          {"cat '#1'", "-n", "cat './-n'"},
          {"cat ''#1", "-n", "cat ''./-n"},
          {"echo ''#x #1", "&", "echo ''#x '&'"},  // "#" after '' is part of the word
          {"echo \"\"#x #1", "a b", "echo \"\"#x 'a b'"},
          {"echo v \\\n#1", "-v", "echo v \\\n./-v"},  // a joined line still begins a word
          {"echo \"\\\n#1\"", "-v", "echo \"\\\n./-v\""},
          {"cp '#1' 'backup/#1'", "a'b c", "cp 'a'\\''b c' 'backup/a'\\''b c'"},
          {"echo '$(#1)'", "a b", "echo '$(a b)'"},
          {"echo 'x\\#1'", "a'b", "echo 'x\\a'\\''b'"},
          // Inside double quotes: "\" before "$", "`", '"' and "\".
          {"cat \"#1\"", "$(x)`y`\"\\", "cat \"\\$(x)\\`y\\`\\\"\\\\\""},
          {"echo \"x#1y\"", "a b", "echo \"xa by\""},
          {"cat \"#1\"", "-n", "cat \"./-n\""},
          {"cat \"\"#1", "-n", "cat \"\"./-n"},
          {"cat \"a'#1'b\"", "it's", "cat \"a'it's'b\""},
          {"cat \"#1\"", "a\nb!*;", "cat \"a\nb!*;\""},
          // A quote left open at the end is the user's error; the name still stays inside it.
          {"cat '#1", "x'; rm -rf y; '", "cat 'x'\\''; rm -rf y; '\\''"},
          {"cat \"#1", "\";id;\"", "cat \"\\\";id;\\\""},
          // Where the quoting is not followed, only a name that reads the same everywhere goes in.
          {"echo $(cat #1)", "ab.c", "echo $(cat ab.c)"},
          {"echo $(cat #1)", "a b", nullptr},
          {"echo \"$(cat '#1')\"", "a'b", nullptr},
          {"echo `cat #1`", "a;b", nullptr},
          {"echo ${x:-#1}", "a b", nullptr},
          // bash reads "((" and "$[" as arithmetic, where quotes are plain text and "$(...)" runs;
          // "( (" are two subshells.
          {"((rm #1))", "x[$(touch PWNED)]", nullptr},
          {"((rm #1))", "ab.c", "((rm ab.c))"},
          {"( (rm #1) )", "x[$(touch PWNED)]", "( (rm 'x[$(touch PWNED)]') )"},
          {"echo $[#1]", "x[$(touch PWNED)]", nullptr},
          // A plain "${NAME}" holds no quoting of its own: the reading goes on after it.
          {"cp #1 ${HOME}/bk/#1", "a b", "cp 'a b' ${HOME}/bk/'a b'"},
          {"cp #1 \"${HOME}/#1\"", "$x", "cp '$x' \"${HOME}/\\$x\""},
          {"echo ${HOME}#1", "-n", "echo ${HOME}-n"},
          {"echo '${HOME}'#1", "a b", "echo '${HOME}''a b'"},
          {"echo ${#1}", "a b", nullptr},
          {"echo ${1x}#1", "a b", nullptr},
          {"echo ${x #1", "a b", nullptr},
          {"echo $'#1'", "a'b", nullptr},
          {"cat <<E\n#1\nE", "$(x)", nullptr},
          {"echo `date` #1", "-n", nullptr},
          {"echo \\#1", "a b", nullptr},
          {"echo \\#1", "ab", "echo \\ab"},
          {"echo \"\\#1\"", "$x", nullptr},
          {"echo $#1", "ab", nullptr},
          {"echo \"$#1\"", "ab", nullptr},
          {"echo hi # #1", "a\nrm x", nullptr},
          {"echo # #2 #1", "X", "echo # #2 X"},
          {"echo # c\necho #1", "a b", "echo # c\necho 'a b'"},
          // Any "#" that is not followed by "1" stays as it is.
          {"echo #1#", "X", "echo X#"},
          {"##1", "X", "#X"},
          {"#11", "X", "X1"},
          {"#", "X", "#"},
          {"", "X", ""},
      });
}

TEST(ExpandCommandText, CmdQuotesForTheQuotingInForceAndNeverExpandsAName) {
  expectExpansions(CommandSyntax::kCmd,
                   {
                       {"del /q #1", "OLD.BAK", "del /q OLD.BAK"},
                       {"type #1", "a&calc.exe", "type \"a&calc.exe\""},
                       {"type \"#1\"", "a&calc.exe", "type \"a&calc.exe\""},
                       {"copy #1 #1.old", "a b", "copy \"a b\" \"a b\".old"},
                       {"echo \"x#1y\"", "a b(c)^", "echo \"xa b(c)^y\""},
                       {"type \"#1", "a&b", "type \"a&b"},
                       {"echo ^\"#1\"", "a&b", "echo ^\"\"a&b\"\""},
                       // The "%" of a name stand outside quotes, its other characters inside them.
                       {"del /q #1", "%VTQVICTIM%", "del /q %\"VTQVICTIM\"%"},
                       {"del /q #1.old", "a b%", "del /q \"a b\"%.old"},
                       {"type \"#1\"", "%USERPROFILE%.txt", "type \"\"%\"USERPROFILE\"%\".txt\""},
                       {"type \"x#1\"", "a%%b", "type \"xa\"%%\"b\""},
                       {"type \"x#1\"", "a%", "type \"xa\"%\"\""},
                       {"echo ^#1", "ab", "echo ^ab"},
                       {"echo ^#1", "a&b", nullptr},
                       {"echo %#1%", "PATH", nullptr},
                       {"echo #1%x", "PATH", nullptr},
                       {"echo #1", "a\"b", nullptr},
                       {"echo \"#1\"", "a\rb", nullptr},
                       {"echo #1#", "X", "echo X#"},
                   });
}

// A "#1" that is a command's program would be looked up on PATH: it is written as a path, so the
// found file runs. Glued to other text, in quotes or as an argument it stays as it was.
TEST(ExpandCommandText, AProgramWordIsWrittenAsThePathOfTheFoundFile) {
  expectExpansions(CommandSyntax::kPosixShell,
                   {
                       {"#1", "ls", "./ls"},
                       {"#1 -l", "my file", "./'my file' -l"},
                       {"#1", "-rf", "./-rf"},
                       {"#1", "it's", "./'it'\\''s'"},
                       {"  #1", "x", "  ./x"},
                       {"cd ..;#1", "x", "cd ..;./x"},
                       {"true&&#1||#1", "x", "true&&./x||./x"},
                       {"true & #1 | #1", "x", "true & ./x | ./x"},
                       {"(#1)", "x", "(./x)"},
                       {"true\n\t#1>out", "x", "true\n\t./x>out"},
                       {"true # c\n#1", "x", "true # c\n./x"},
                       {"true;\\\n#1", "x", "true;\\\n./x"},
                       {"echo $(#1)", "x.c", "echo $(./x.c)"},
                       {"echo $(#1)", "a b", nullptr},
                       // Not the program: an argument, glued, quoted, escaped, after a redirection.
                       {"env #1", "x", "env x"},
                       {"#1x", "a b", "'a b'x"},
                       {"x#1", "a b", "x'a b'"},
                       {"''#1", "a b", "'''a b'"},
                       {"#1''", "a b", "'a b'''"},
                       {"\"#1\"", "a b", "\"a b\""},
                       {"'#1'", "x", "'x'"},
                       {"\\#1", "x", "\\x"},
                       {"a=#1 b", "x", "a=x b"},
                       {">out #1", "x", ">out x"},
                       {"(x) #1", "x", "(x) x"},
                   });
  expectExpansions(CommandSyntax::kCmd,
                   {
                       {"#1", "setup.exe", ".\\setup.exe"},
                       {"#1 /q", "my setup.exe", "\".\\my setup.exe\" /q"},
                       {"#1", "a%b.bat", "\".\\a\"%\"b.bat\""},
                       {"#1", "a&b.bat", "\".\\a&b.bat\""},
                       {"  #1", "x", "  .\\x"},
                       {"cd \\&#1", "x", "cd \\&.\\x"},
                       {"ver&&#1||#1", "x", "ver&&.\\x||.\\x"},
                       {"ver | #1", "x", "ver | .\\x"},
                       {"(#1)", "x", "(.\\x)"},
                       {"#1>out", "x", ".\\x>out"},
                       // cmd.exe's ";" parts arguments, not commands; "'" is plain text to it.
                       {"echo ;#1", "x", "echo ;x"},
                       {"echo '&#1 '", "x", "echo '&.\\x '"},
                       {"\"#1\"", "a b", "\"a b\""},
                       {"#1x", "a b", "\"a b\"x"},
                       {"x#1", "a b", "x\"a b\""},
                       {"^&#1", "x", "^&x"},
                       {"type #1", "x", "type x"},
                   });
}

struct BatchCase {
  const char* templateText;
  std::vector<std::string> names;
  const char* line;  // nullptr: the line must not run
};

void expectBatchExpansions(CommandSyntax syntax, const std::vector<BatchCase>& cases) {
  for (const BatchCase& c : cases) {
    const ExpandedCommand command = expandBatchCommandText(c.templateText, c.names, syntax);
    std::string where = std::string("template [") + c.templateText + "] names";
    for (const std::string& name : c.names) {
      where += " [" + name + "]";
    }
    if (c.line == nullptr) {
      EXPECT_FALSE(command.runnable) << where << " gave [" << command.line << "]";
    } else {
      EXPECT_TRUE(command.runnable) << where;
      EXPECT_EQ(command.line, c.line) << where;
    }
  }
}

TEST(ExpandBatchCommandText, PutsEveryNameWhereHashStarStandsSeparatedByBlanks) {
  expectBatchExpansions(
      CommandSyntax::kPosixShell,
      {
          {"rm #*", {"a", "b", "c"}, "rm a b c"},
          {"rm #*",
           {"-rf", "a b", "$(touch PWNED)", "x;y", "n\nl", "it's"},
           "rm ./-rf 'a b' '$(touch PWNED)' 'x;y' 'n\nl' 'it'\\''s'"},
          {"mv #* ../old", {"a", "-b"}, "mv a ./-b ../old"},
          {"tar rf ../all.tar #*", {"x.c"}, "tar rf ../all.tar x.c"},
          {"ls #*;wc -c #*", {"a b", "c"}, "ls 'a b' c;wc -c 'a b' c"},
          {"rm #*", {}, "rm "},
          // "#1" and a "#" not before "*" are kept as they are.
          {"echo #1 #2 #*", {"a"}, "echo #1 #2 a"},
          {"echo #* #1", {"a"}, "echo a #1"},
          // Where the quoting is not followed, only names that read the same everywhere go in.
          {"echo $(ls #*)", {"a", "b.c"}, "echo $(ls a b.c)"},
          {"echo $(ls #*)", {"a", "b c"}, nullptr},
          // As the program word, the first name runs with the others as its arguments.
          {"#*", {"a b", "c", "-d"}, "./'a b' c ./-d"},
          {"true;#* -v", {"x", "y"}, "true;./x y -v"},
      });
  expectBatchExpansions(CommandSyntax::kCmd, {
                                                 {"del #*",
                                                  {"OLD.BAK", "a b", "a&calc.exe", "%PATH%"},
                                                  "del OLD.BAK \"a b\" \"a&calc.exe\" %\"PATH\"%"},
                                                 {"copy #* x", {"a", "b"}, "copy a b x"},
                                                 {"type #*", {"a", "a\"b"}, nullptr},
                                                 {"#*", {"a b", "c"}, "\".\\a b\" c"},
                                             });
}

// Each name of a batch is written exactly as "#1" would be written at the same place.
TEST(ExpandBatchCommandText, WritesEachNameAsHashOneWouldBeWritten) {
  const std::vector<std::string> names = {
      "OLD.BAK", "-rf",      "a b", "$(touch PWNED)", "`id`",   "x;y",      "a\nb",        "it's",
      "*",       "~x",       "#x",  "{a,b}",          "'$(x)'", "\"$(x)\"", "back\\slash", "%PATH%",
      "a&b|c",   "\xff\xfe", "-"};
  for (const CommandSyntax syntax : {CommandSyntax::kPosixShell, CommandSyntax::kCmd}) {
    for (const char* lead : {"rm ", "rm -f -- ", "(cat ", "a=b cat "}) {
      const std::string single = std::string(lead) + "#1";
      const std::string batch = std::string(lead) + "#*";
      std::string expected = lead;
      bool runnable = true;
      for (const std::string& name : names) {
        const ExpandedCommand one = expandCommandText(single, name, syntax);
        expected += (&name == &names.front() ? "" : " ") + one.line.substr(std::strlen(lead));
        runnable = runnable && one.runnable;
      }
      const ExpandedCommand all = expandBatchCommandText(batch, names, syntax);
      EXPECT_EQ(all.line, expected) << batch << " syntax " << static_cast<int>(syntax);
      EXPECT_EQ(all.runnable, runnable) << batch << " syntax " << static_cast<int>(syntax);
    }
  }
}

TEST(CheckCommandTemplate, CountsTheBatchTokensOfATemplate) {
  EXPECT_EQ(checkCommandTemplate("rm #1", CommandSyntax::kPosixShell).use, TemplateUse::kPerMatch);
  EXPECT_EQ(checkCommandTemplate("echo done", CommandSyntax::kCmd).use, TemplateUse::kPerMatch);
  const TemplateCheck twice = checkCommandTemplate("ls #*;rm #*", CommandSyntax::kPosixShell);
  EXPECT_EQ(twice.use, TemplateUse::kBatch);
  EXPECT_EQ(twice.batchTokens, 2u);
}

// "#*" is the one command of a directory's names only where the shell reads it as words of that
// command: not where the shell builds a command line of its own from the text (a substitution,
// backquotes), reads a parameter's text or skips it (a comment).
TEST(CheckCommandTemplate, RefusesHashStarInsideSubstitutionsAndComments) {
  const struct {
    const char* templateText;
    TemplateUse use;
  } cases[] = {
      {"echo $(echo #*)", TemplateUse::kBatchNotAWord},
      {"echo $( ls #* )", TemplateUse::kBatchNotAWord},
      {"echo \"$(ls #*)\"", TemplateUse::kBatchNotAWord},
      {"echo $(cd x; (ls #*))", TemplateUse::kBatchNotAWord},
      {"echo $((1 + #*))", TemplateUse::kBatchNotAWord},
      {"echo `echo #*`", TemplateUse::kBatchNotAWord},
      {"echo ${x:- #* }", TemplateUse::kBatchNotAWord},
      {"echo ` echo #* `", TemplateUse::kBatchNotAWord},
      {"echo $[ #* ]", TemplateUse::kBatchNotAWord},
      {"echo x # #*", TemplateUse::kBatchNotAWord},
      {"true\n# #*\nls", TemplateUse::kBatchNotAWord},
      // Once the construct is closed, or in a plain subshell, "#*" is a word of the command.
      {"echo $(date) #*", TemplateUse::kBatch},
      {"echo \"$(date)\" `date` ${x} ${y:-z} #*", TemplateUse::kBatch},
      {"echo $(cd x; (ls)) #*", TemplateUse::kBatch},
      {"(rm #*)", TemplateUse::kBatch},
      {"echo # note\nrm #*", TemplateUse::kBatch},
      {"echo '$(' #* ')'", TemplateUse::kBatch},
      {"echo \\$( #*", TemplateUse::kBatch},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(checkCommandTemplate(c.templateText, CommandSyntax::kPosixShell).use, c.use)
        << c.templateText;
  }
}

TEST(QuoteForCmd, QuotesAllButPlainNames) {
  EXPECT_EQ(quoteForCmd("plain-1.txt"), "plain-1.txt");
  EXPECT_EQ(quoteForCmd("my file.txt"), "\"my file.txt\"");
  EXPECT_EQ(quoteForCmd("a,b;c=d+e"), "\"a,b;c=d+e\"");
  EXPECT_EQ(quoteForCmd("%x%"), "%\"x\"%");
  EXPECT_EQ(quoteForCmd("%%"), "%%");
  EXPECT_EQ(quoteForCmd(""), "\"\"");
}

TEST(QuoteForPosixShell, QuotesAllButPlainNames) {
  EXPECT_EQ(quoteForPosixShell("a_b-c.d,e:f@g%h+i/j"), "a_b-c.d,e:f@g%h+i/j");
  EXPECT_EQ(quoteForPosixShell("-rf"), "./-rf");
  EXPECT_EQ(quoteForPosixShell("it's"), "'it'\\''s'");
  EXPECT_EQ(quoteForPosixShell(""), "''");
}

}  // namespace
}  // namespace vtq
