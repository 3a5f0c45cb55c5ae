/*
 * Pins the matching rules with a table of spec, name and expected answer, then checks what the
 * table leaves out: the cost of many stars, reuse of one compiled pattern, and names of about 2000
 * bytes. The table goes through matchesWildcard, so each row compiles its spec afresh.
 */
#include "platform/wildcard.h"

#include <gtest/gtest.h>

#include <string>

namespace vtq {
namespace {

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
  };
  // A wrong row doesn't stop the loop, and since the rows share one check, the message has to name
  // the spec and the name.
  for (const Case& c : cases) {
    EXPECT_EQ(matchesWildcard(c.spec, c.name), c.match)
        << "spec \"" << c.spec << "\" name \"" << c.name << "\"";
  }
}

// The first spec fails only because the name has no "b". A matcher that tried every way to split
// 200 letters among nine stars would not finish in useful time.
TEST(Wildcard, ManyStarsDoNotBacktrackExponentially) {
  const std::string name(200, 'a');
  EXPECT_FALSE(matchesWildcard("*A*A*A*A*A*A*A*A*B", name));
  EXPECT_TRUE(matchesWildcard("*A*A*A*A*A*A*A*A*", name));
}

TEST(Wildcard, CompiledPatternMatchesRepeatedly) {
  const WildcardPattern pattern("*.TXT");
  EXPECT_TRUE(pattern.matches("a.txt"));
  EXPECT_FALSE(pattern.matches("a.tx"));
  // The star may match nothing, but the four literals after it must still be found.
  EXPECT_FALSE(pattern.matches(""));
  EXPECT_TRUE(pattern.matches(".TXT"));
}

TEST(Wildcard, LongNamesBeyondTheInlineBuffer) {
  const std::string name = std::string(2000, 'x') + ".dat";
  EXPECT_TRUE(matchesWildcard("X*?.DAT", name));
  // Differs from the name only in its last letter, so the mismatch shows at the very end.
  EXPECT_FALSE(matchesWildcard("X*?.DAX", name));
}

}  // namespace
}  // namespace vtq
