#include "dos/grapheme_break.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "dos/grapheme_break_cases.h"
#include "dos/utf8.h"

namespace vtq {
namespace {

// Unicode's case ("/ 0020 x 0308 / 0020 /") as the text it describes and its code points.
struct Case {
  std::string text;
  std::vector<std::string> points;
};

Case readCase(const char* notation) {
  Case c;
  std::istringstream words(notation);
  for (std::string word; words >> word;) {
    if (word != "/" && word != "x") {
      appendUtf8(c.text, static_cast<char32_t>(std::stoul(word, nullptr, 16)));
      c.points.push_back(word);
    }
  }
  return c;
}

// The same notation, with the boundaries graphemeClusterLength finds.
std::string splitAsNotation(const Case& c) {
  std::string notation;
  std::size_t point = 0;
  for (std::size_t at = 0; at < c.text.size();) {
    const std::size_t end = at + graphemeClusterLength(c.text, at);
    notation += "/";
    for (const char* separator = " "; at < end; separator = " x ") {
      notation += separator + c.points[point++];
      at += characterLength(c.text, at);
    }
    notation += " ";
  }
  return notation + "/";
}

TEST(GraphemeBreak, UnicodesOwnCases) {
  for (const char* notation : kGraphemeBreakCases) {
    const Case c = readCase(notation);
    EXPECT_EQ(splitAsNotation(c), notation);
  }
}

TEST(GraphemeBreak, LatinIsClassedAsTheTableSays) {
  for (char32_t point = 0; point < kFirstMark; ++point) {
    EXPECT_EQ(latinClassOf(point), graphemeClassInTable(point)) << static_cast<unsigned>(point);
  }
}

TEST(GraphemeBreak, ClustersOfNames) {
  struct Example {
    const char* text;
    std::vector<std::size_t> lengths;  // in bytes, cluster by cluster
  };
  const Example examples[] = {
      {"ab", {1, 1}},
      {"cafe\xCC\x81", {1, 1, 1, 3}},  // e and a combining acute accent
      {"\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7.x",
       {18, 1, 1}},                                                  // a family: one cluster
      {"\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA\xF0\x9F\x87\xAB", {8, 4}},  // a flag, then one indicator
      {"\xE2\x9D\xA4\xEF\xB8\x8F!", {6, 1}},      // a heart with the emoji selector
      {"1\xEF\xB8\x8F\xE2\x83\xA3", {7}},         // a keycap
      {"a\xE2\x80\x8D\xF0\x9F\x98\x80", {4, 4}},  // a joiner binds only pictographs
      {"\xFF\xCC\x81", {3}},                      // a stray byte takes marks too
      {"\r\n\r", {2, 1}},
  };
  for (const Example& example : examples) {
    const std::string_view text = example.text;
    std::vector<std::size_t> lengths;
    for (std::size_t at = 0; at < text.size(); at += lengths.back()) {
      lengths.push_back(graphemeClusterLength(text, at));
    }
    EXPECT_EQ(lengths, example.lengths) << text;
  }
}

}  // namespace
}  // namespace vtq
