#include "dos/case_folding.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "dos/utf8.h"

namespace vtq {
namespace {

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

TEST(CaseFolding, CodePoints) {
  const struct {
    char32_t point;
    char32_t folded;
  } cases[] = {
      {U'A', U'a'},
      {U'Z', U'z'},
      {U'a', U'a'},
      {U'@', U'@'},
      {U'[', U'['},
      {U'\u00C9', U'\u00E9'},  // É
      {U'\u00D7', U'\u00D7'},  // × sits between the Latin-1 letters
      {U'\u00DF', U'\u00DF'},  // ß has only a full folding
      {U'\u1E9E', U'\u00DF'},  // capital ẞ folds to ß (status S)
      {U'\u0100', U'\u0101'},
      {U'\u0101', U'\u0101'},  // alternating pairs of Latin Extended-A
      {U'\u012E', U'\u012F'},
      {U'\u0130', U'\u0130'},  // İ folds only in Turkish (status T)
      {U'\u0178', U'\u00FF'},
      {U'\u017F', U's'},  // Ÿ, long s
      {U'\u03A3', U'\u03C3'},
      {U'\u03C2', U'\u03C3'},  // Σ and final ς fold to σ
      {U'\u0410', U'\u0430'},
      {U'\u212A', U'k'},               // Cyrillic А, KELVIN SIGN
      {U'\u2126', U'\u03C9'},          // OHM SIGN
      {U'\U00010400', U'\U00010428'},  // Deseret, beyond the BMP
      {U'\U0001E921', U'\U0001E943'},  // the last range of the table (Adlam)
      {U'\U0001E922', U'\U0001E922'},
      {U'\U0001E943', U'\U0001E943'},
      {0xD800, 0xD800},
      {0x10FFFF, 0x10FFFF},
      {0x110041, 0x110041},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(static_cast<unsigned>(foldCodePoint(c.point)), static_cast<unsigned>(c.folded))
        << "U+" << std::hex << static_cast<unsigned>(c.point);
  }
}

// The committed table against Unicode's own file, where the machine has it.
TEST(CaseFolding, AgreesWithTheUnicodeDataWhereInstalled) {
  std::ifstream file("/usr/share/unicode/CaseFolding.txt");
  if (!file) {
    GTEST_SKIP() << "no /usr/share/unicode/CaseFolding.txt here";
  }
  std::string line;
  std::size_t mapped = 0;
  while (std::getline(file, line)) {
    if (line.empty() || line[0] == '#') {
      continue;
    }
    unsigned code = 0;
    char status = 0;
    unsigned mapping = 0;
    if (std::sscanf(line.c_str(), "%x; %c; %x", &code, &status, &mapping) != 3 ||
        (status != 'C' && status != 'S')) {
      continue;
    }
    ++mapped;
    EXPECT_EQ(static_cast<unsigned>(foldCodePoint(code)), mapping) << line;
  }
  EXPECT_GT(mapped, 1000u);
}

TEST(CaseFolding, WholeNames) {
  const struct {
    const char* a;
    const char* b;
    bool equal;
  } cases[] = {
      {"r\xC3\xA9sum\xC3\xA9.txt", "R\xC3\x89SUM\xC3\x89.TXT", true},
      {"\xCF\x83\xCE\xBF\xCF\x86\xCE\xB9\xCE\xB1", "\xCE\xA3\xCE\x9F\xCE\xA6\xCE\x99\xCE\x91",
       true},
      {"dup", "DUP", true},
      {"dup", "dupe", false},
      {"", "", true},
      {"k", "\xE2\x84\xAA", true},  // one byte and three bytes, the same character
      {"\xC3", "\xC3\x83", false},  // a stray byte is not the character of the same value
      {"\xC3", "\xC3", true},
      {"\xFF"
       "a",
       "\xFF"
       "A",
       true},
      {"\xE0\x81\x81", "A", false},  // an overlong form stays three bytes
      {"stra\xC3\x9F"
       "e",
       "STRASSE", false},  // the simple folding keeps ß one character
  };
  for (const auto& c : cases) {
    EXPECT_EQ(equalsIgnoringCase(c.a, c.b), c.equal) << shown(c.a) << " " << shown(c.b);
    EXPECT_EQ(foldCase(c.a) == foldCase(c.b), c.equal) << shown(c.a) << " " << shown(c.b);
  }
  EXPECT_EQ(foldCase("R\xC3\x89SUM\xC3\x89.TXT"), "r\xC3\xA9sum\xC3\xA9.txt");
  EXPECT_EQ(foldCase("A\xFF\xE2\x84\xAA"),
            "a\xFF"
            "k");
}

TEST(Utf8, CharactersOfNames) {
  const struct {
    const char* text;
    std::size_t length;
    bool valid;
    char32_t point;
  } cases[] = {
      {"a", 1, true, U'a'},
      {"\xC3\xA9", 2, true, U'\u00E9'},
      {"\xE2\x84\xAA", 3, true, U'\u212A'},
      {"\xF0\x9F\x98\x80", 4, true, U'\U0001F600'},
      {"\xF4\x8F\xBF\xBF", 4, true, 0x10FFFF},
      {"\xED\xA0\x80", 3, true, 0xD800},  // a surrogate, as the Windows host writes one
      {"\xC3", 1, false, 0xC3},           // cut off
      {"\xC3(", 1, false, 0xC3},          // no tail
      {"\x80", 1, false, 0x80},           // a tail without a lead
      {"\xC0\x80", 1, false, 0xC0},       // overlong
      {"\xC1\xBF", 1, false, 0xC1},
      {"\xE0\x9F\xBF", 1, false, 0xE0},
      {"\xF0\x8F\xBF\xBF", 1, false, 0xF0},
      {"\xF4\x90\x80\x80", 1, false, 0xF4},  // beyond U+10FFFF
      {"\xF5\x80\x80\x80", 1, false, 0xF5},
      {"\xE2\x84", 1, false, 0xE2},
      {"\xE2\x84(", 1, false, 0xE2},
      {"\xFF", 1, false, 0xFF},
  };
  for (const auto& c : cases) {
    const Character character = characterAt(c.text, 0);
    EXPECT_EQ(character.length, c.length) << shown(c.text);
    EXPECT_EQ(character.valid, c.valid) << shown(c.text);
    EXPECT_EQ(static_cast<unsigned>(character.codePoint), static_cast<unsigned>(c.point))
        << shown(c.text);
    EXPECT_EQ(characterLength(c.text, 0), c.length) << shown(c.text);
  }
}

}  // namespace
}  // namespace vtq
