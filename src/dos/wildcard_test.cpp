#include "dos/wildcard.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "dos/case_folding.h"

namespace vtq {
namespace {

// The text with every byte outside printable ASCII written as \xNN, so a failure shows it.
std::string shown(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte >= 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

struct Case {
  const char* spec;
  const char* name;
  bool match;
};

TEST(Wildcard, Table) {
  const Case cases[] = {
      {"*.*", "README", true},
      {"*.*", "notes.txt", true},
      {"*.*", "a.tar.gz", true},
      {"*.TXT", "notes.txt", true},
      {"*.TXT", "NOTES.TXT", true},
      {"*.TXT", "old.notes.txt", true},
      {"*.TXT", "notes.txt.bak", false},
      {"*.TXT", "notes.txtx", false},
      {"WIN??.EMT", "win31.emt", true},
      {"WIN??.EMT", "win3.emt", true},
      {"WIN??.EMT", "win.emt", true},
      {"WIN??.EMT", "win312.emt", false},
      {"S*.GIF", "sun.gif", true},
      {"S*.GIF", "moon.gif", false},
      {"*.", "README", true},
      {"*.", "notes.txt", false},
      {"README.*", "README", true},
      {"README.*", "readme.md", true},
      {"?.C", "a.c", true},
      {"?.C", "ab.c", false},
      {"*.C?", "x.c", true},
      {"*.C?", "x.cc", true},
      {"*.C?", "x.cpp", false},
      {"A*B.TXT", "axxb.txt", true},
      {"A*B.TXT", "axxc.txt", false},
      // Beyond the table: exact names, UTF-8 characters, bytes that are not UTF-8.
      {"OLD.BAK", "old.bak", true},
      {"OLD.BAK", "old.ba", false},
      {"*", "anything.at.all", true},
      {"?.TXT", "\xC3\xA9.txt", true},  // é is one character
      {"??.TXT", "\xC3\xA9x.txt", true},
      {"?.TXT", "\xFF\xFE.txt", false},          // two invalid bytes are two characters
      {"\xC3\xA9*", "\xC3\xA9t\xC3\xA9", true},  // bytes of 128 and above match as they are
      {"*\xC3\xA9", "caf\xC3\xA9", true},
      {"A?C", "abc", true},
      {"A?C", "ac", false},  // a "?" in the middle must match one character

      // Windows' rules for long names: each row of names under one spec.
      {"*.*.", "a", true},
      {"*.*.", "a.b", true},
      {"*.*.", "a.b.c", true},
      {"*..", "a", true},
      {"*..", "aa", true},
      {"*..", "a.b", false},
      {"**.", "a", true},
      {"**.", "a.b", true},
      {"a?b", "axb", true},
      {"a?b", "a.b", false},  // "?" never matches a dot
      {"a?b", "ab", false},
      {"a??", "a", true},
      {"a??", "ab", true},
      {"a??", "abc", true},
      {"a??", "a.a", false},
      {"x.?", "x", true},
      {"x.?", "x.c", true},
      {"x.?", "x.cc", false},
      {"?.??.", "a", true},
      {"?.??.", "a.a", true},
      {"?.??.", "aa", false},
      {"?.??.", "a.abc", false},
      {"notes.txt.", "notes.txt", true},
      {"notes.txt.", "notes.txtx", false},
      {"*.a", "a.a", true},
      {"*.a", "a..a", true},
      {"*.a", "a.a.a", true},
      {"*.a", "aa", false},
      {"DATA??", "data.x", false},
      {"DATA??", "data", true},
      {"DATA??", "data12", true},
      // Trailing blanks and dots.
      {"*.txt  ", "a.txt", true},
      {"*.txt  ", "a.txt  ", false},
      {"*. ", "a.b", true},   // ended in a blank: "*" is left
      {"* .", "a.b", false},  // ended in a dot: "*." is left
      {"notes.txt...", "notes.txt", true},
      {"...", "a", false},  // only a dot is left, which matches an empty name
      {"", "a", false},
      // A "*" before a dot keeps off the last dot; elsewhere it takes any run.
      {"*.*", ".hidden", true},
      {"*.", ".a", false},
      {"a*.", "a.b", false},
      {"a*.", "abc", true},
      {"*.b*.", "a.b.c", false},  // the second "*" may not take the last dot: ".c" is left
      {"*.b*.", "a.bc", true},
      {"*.?*", "a", true},
      {"*?", "a.", true},
      {"a*?.b", "a.b", true},  // "*" takes nothing, "?" matches nothing at the dot
      {"a.?.b", "a..b", true},
      {"?", "", true},
      {"??", "\xE0\x81", true},      // an overlong start and a stray continuation: two characters
      {"?", "\xE0\x81\x81", false},  // three bytes that are not UTF-8 are three characters
      {"?", "\xED\xA0\x80", true},   // an unpaired surrogate as the Windows host writes it
      {"?", "\xF4\x90\x80\x80", false},  // beyond U+10FFFF
      {"?", "\xF0\x9F\x98\x80", true},
      // Case folding of every character, not only a to z.
      {"r\xC3\xA9sum\xC3\xA9.txt", "R\xC3\x89SUM\xC3\x89.TXT", true},  // résumé / RÉSUMÉ
      {"\xCF\x83\xCE\xBF\xCF\x86\xCE\xB9\xCE\xB1.doc",
       "\xCE\xA3\xCE\x9F\xCE\xA6\xCE\x99\xCE\x91.DOC", true},  // σοφια / ΣΟΦΙΑ
      {"*\xCF\x82", "\xCE\xA3\xCE\xA3", true},                 // final sigma folds as sigma
      {"*.K", "a.\xE2\x84\xAA", true},                         // KELVIN SIGN folds to k
      {"*.KS", "a.k\xC5\xBF", true},                           // LONG S folds to s
      {"*.KS", "a.kx", false},
      {"*.TXT", "a.\xC3\xA9xt", false},            // a suffix that holds a byte of 128 or above
      {"STRA\xC3\x9F", "stra\xE1\xBA\x9E", true},  // ß and capital ẞ (a simple folding)
      {"I", "\xC4\xB0", false},                    // İ folds only in Turkish: not here
      {"\xC3\xA9", "\xC3\x89", true},
      {"\xC3", "\xC3\x83", false},  // a stray byte equals only itself...
      {"\xC3*", "\xC3xyz", true},   // ... and does match itself
      {"\xC3*", "\xC3\xA9", false},
      {"?\xFF", "a\xFF", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(matchesWildcard(c.spec, c.name), c.match)
        << "spec " << shown(c.spec) << " name " << shown(c.name);
  }
}

// The long names of a directory Wine's kernel32 tests search with FindFirstFile, and for each
// spec the names Windows returned. Windows also matches a name's 8.3 alias, which these hosts do
// not have: a name that has no alias of its own (a valid 8.3 name) must give exactly Windows'
// answer, and every other name may only match where Windows matched.
TEST(Wildcard, AgreesWithWindowsOnLongNames) {
  const std::vector<std::string> directory = {"..a",  "..a.a", ".a",   ".a..a", ".a.a",
                                              ".aaa", "a",     "a..a", "a.a",   "a.a.a",
                                              "aa",   "aaa",   "aaaa", " .a"};
  const std::set<std::string> withoutAlias = {"a", "a.a", "aa", "aaa", "aaaa"};
  const std::vector<std::string> all(directory);
  const std::vector<std::string> dotless = {"a", ".a", "..a", "aa", "aaa", "aaaa", ".aaa"};
  const std::vector<std::string> dotFirst = {"..a", "..a.a", ".a", ".a..a", ".a.a", ".aaa"};
  struct Row {
    const char* spec;
    std::vector<std::string> found;
  };
  const Row rows[] = {
      {"*.*.*", all},
      {"*.*.", all},
      {".*.*", dotFirst},
      {"*.*", all},
      {".*", dotFirst},
      {". *", {}},
      {"*.", dotless},
      {"*", all},
      {"*..*", {"..a", "..a.a", ".a..a", "a..a"}},
      {"*..", dotless},
      {".*.", {".a", ".aaa"}},
      {"..*", {"..a", "..a.a"}},
      {"**", all},
      {"**.", all},
      {"*. ", all},
      {"* .", dotless},
      {"* . ", all},
      {"* . *", {}},
      {"*.. ", all},
      {"*. .", dotless},
      {"* ..", dotless},
      {" *..", {}},
      {"..* ", {"..a", "..a.a"}},
      {"* .*.", {" .a"}},
      {"a*.", {"..a", ".a", ".aaa", "a", "aa", "aaa", "aaaa"}},
      {"*a ",
       {"..a", "..a.a", ".a", ".a..a", ".a.a", ".aaa", "a", "a..a", "a.a", "a.a.a", "aa", "aaa",
        "aaaa", " .a"}},
      {"*aa*", {".aaa", "a.a.a", "aa", "aaa", "aaaa"}},
      {"aa*.", {".aaa", "aa", "aaa", "aaaa"}},
      {"aa.*", {"aa"}},
      {"a a*.*", {}},
      {"aa*.*", {".aaa", "a.a.a", "aa", "aaa", "aaaa"}},
      {"a ?.*", {}},
      {"? a.*", {}},
      {"a* a", {}},
      {" *a", {" .a"}},
      {"* *", {" .a"}},
      {"a* .", {"a", ".a", "..a", "aa", "aaa", "aaaa", ".aaa"}},
      {" ?a", {}},
      {"* .a", {" .a"}},
      {"** .a", {" .a"}},
      {"aa? ", {"aa", "aaa"}},
      {"*.a", {"..a", "..a.a", ".a", ".a..a", ".a.a", "a..a", "a.a", "a.a.a", " .a"}},
      {"?", {"a"}},
      {"?.", {"a"}},
      {"?. ", {"a"}},
      {"? .*", {}},
      {"??.", {"a", "aa"}},
      {"??. ", {"a", "aa"}},
      {"???.", {"a", "aa", "aaa"}},
      {"?.??.", {".a", "a", "a.a", " .a"}},
      {". ?", {}},
  };
  for (const Row& row : rows) {
    const std::set<std::string> found(row.found.begin(), row.found.end());
    const WildcardPattern pattern(row.spec);
    for (const std::string& name : directory) {
      const bool matched = pattern.matches(name);
      if (withoutAlias.count(name) != 0) {
        EXPECT_EQ(matched, found.count(name) != 0)
            << "spec " << shown(row.spec) << " name " << shown(name);
      } else if (matched) {
        EXPECT_EQ(found.count(name), 1u) << "spec " << shown(row.spec) << " name " << shown(name);
      }
    }
  }
}

// The rules read literally, one character of the spec with the one after it, trying every run a
// star may take: slow, but plain enough to check the matcher's shortcuts against.
class ReferenceMatcher {
 public:
  ReferenceMatcher(std::string_view spec, std::string_view name)
      : spec_(keys(effective(spec))), name_(keys(name)) {
    for (std::size_t i = 0; i < name_.size(); ++i) {
      if (name_[i] == '.') {
        lastDot_ = i;
      }
    }
  }

  bool matches() const { return matchFrom(0, 0); }

 private:
  static std::string effective(std::string_view spec) {
    std::string text(spec);
    while (!text.empty() &&
           (text.back() == '.' || std::isspace(static_cast<unsigned char>(text.back())))) {
      text.pop_back();
    }
    if (!spec.empty() && spec.back() == '.') {
      text += '.';
    }
    return text;
  }

  static std::vector<char32_t> keys(std::string_view text) {
    std::vector<char32_t> out;
    for (std::size_t at = 0; at < text.size();) {
      const FoldedCharacter character = foldedCharacterAt(text, at);
      out.push_back(character.key);
      at += character.length;
    }
    return out;
  }

  bool matchFrom(std::size_t s, std::size_t n) const {
    if (s == spec_.size()) {
      return n == name_.size();
    }
    const char32_t c = spec_[s];
    const bool last = s + 1 == spec_.size();
    const char32_t next = last ? 0 : spec_[s + 1];
    const bool nameEnd = n == name_.size();
    if (c == '?') {
      if (nameEnd || name_[n] == '.') {
        std::size_t runEnd = s;
        while (runEnd < spec_.size() && spec_[runEnd] == '?') {
          ++runEnd;
        }
        return matchFrom(runEnd, n);
      }
      return matchFrom(s + 1, n + 1);
    }
    if (c == '.' && (last || next == '?' || next == '*')) {
      if (!nameEnd && name_[n] == '.') {
        return matchFrom(s + 1, n + 1);
      }
      return nameEnd && matchFrom(s + 1, n);
    }
    if (c == '*') {
      const bool dosStar = next == '.';
      for (std::size_t end = n; end <= name_.size(); ++end) {
        if (dosStar && end > n && end - 1 == lastDot_) {
          break;  // the run would take the name's last dot
        }
        if (matchFrom(s + 1, end)) {
          return true;
        }
      }
      return false;
    }
    return !nameEnd && name_[n] == c && matchFrom(s + 1, n + 1);
  }

  std::vector<char32_t> spec_;
  std::vector<char32_t> name_;
  std::size_t lastDot_ = static_cast<std::size_t>(-1);
};

// Random short specs and names over the characters the rules treat apart, compared with the
// literal reading of the rules: the shortcuts ("*", "*.*", suffixes, head and tail checks) and
// the simplifications must never change an answer.
TEST(Wildcard, AgreesWithTheRulesReadLiterally) {
  const std::vector<std::string> specParts = {"a",        "B",        ".",    "?", "*",   " ",
                                              "\xC3\xA9", "\xC3\x89", "\xFF", "K", "\xC3"};
  const std::vector<std::string> nameParts = {"a",        "b",    ".", "k",   "\xE2\x84\xAA",
                                              "\xC3\xA9", "\xFF", " ", "\xC3"};
  std::mt19937 random(20240611);
  for (int round = 0; round < 40000; ++round) {
    std::string spec;
    for (int i = static_cast<int>(random() % 7); i > 0; --i) {
      spec += specParts[random() % specParts.size()];
    }
    std::string name;
    for (int i = static_cast<int>(random() % 8); i > 0; --i) {
      name += nameParts[random() % nameParts.size()];
    }
    ASSERT_EQ(matchesWildcard(spec, name), ReferenceMatcher(spec, name).matches())
        << "spec " << shown(spec) << " name " << shown(name);
    if (round % 8 != 0) {
      continue;
    }
    // The same behind a long common start, which takes the spec past one word of states.
    const std::string start(70, 'a');
    ASSERT_EQ(matchesWildcard(start + spec, start + name),
              ReferenceMatcher(start + spec, start + name).matches())
        << "spec " << shown(start + spec) << " name " << shown(start + name);
  }
}

TEST(Wildcard, ManyStarsDoNotBacktrackExponentially) {
  const std::string name(200, 'a');
  EXPECT_FALSE(matchesWildcard("*A*A*A*A*A*A*A*A*B", name));
  EXPECT_TRUE(matchesWildcard("*A*A*A*A*A*A*A*A*", name));
  EXPECT_FALSE(matchesWildcard("*.*.*.*.*.*.*.*.*.B", std::string(100, '.')));
  EXPECT_FALSE(matchesWildcard("??????????????????????????????B", name));
}

TEST(Wildcard, CompiledPatternMatchesRepeatedly) {
  const WildcardPattern pattern("*.TXT");
  EXPECT_TRUE(pattern.matches("a.txt"));
  EXPECT_FALSE(pattern.matches("a.tx"));
  EXPECT_FALSE(pattern.matches(""));
  EXPECT_TRUE(pattern.matches(".TXT"));
}

TEST(Wildcard, LongNamesBeyondTheInlineBuffer) {
  const std::string name = std::string(2000, 'x') + ".dat";
  EXPECT_TRUE(matchesWildcard("X*?.DAT", name));
  EXPECT_FALSE(matchesWildcard("X*?.DAX", name));
}

TEST(Wildcard, SpecsLongerThanTheInlineStates) {
  std::string spec;
  for (int i = 0; i < 700; ++i) {
    spec += "?";
  }
  EXPECT_TRUE(matchesWildcard(spec + "*", "abc"));
  EXPECT_FALSE(matchesWildcard(spec + "X", "abc"));
  EXPECT_TRUE(matchesWildcard("*" + std::string(600, 'A') + "*", std::string(601, 'a')));
}

}  // namespace
}  // namespace vtq
