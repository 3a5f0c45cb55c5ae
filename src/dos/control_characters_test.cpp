#include "dos/control_characters.h"

#include <gtest/gtest.h>

#include <string>

namespace vtq {
namespace {

// The bytes of `text` as hex, for a failure message that shows what was not printable.
std::string hex(std::string_view text) {
  static const char kDigits[] = "0123456789abcdef";
  std::string shown;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    shown += kDigits[byte >> 4];
    shown += kDigits[byte & 15];
    shown += ' ';
  }
  return shown;
}

TEST(MaskControlCharacters, MasksEveryControlCharacterAsOneQuestionMark) {
  struct Case {
    std::string text;
    std::string shown;
  };
  const Case cases[] = {
      {std::string("\x01 a\x1f\x7f\n\t\0z", 9), "? a?????z"},  // C0 controls and DEL
      {"plain name.txt", "plain name.txt"},
      {"\xC2\x80x\xC2\x9B[2J\xC2\x9F", "?x?[2J?"},            // C1 controls as UTF-8
      {"\x80\x9b[2J\x9f", "??[2J?"},                          // C1 bytes outside any sequence
      {"\xC2\xA0\xC3\xA9\xC2\x7F", "\xC2\xA0\xC3\xA9\xC2?"},  // U+00A0 and é stay; a lone C2 too
      {"\xE2\x80\x9B\xF0\x9F\x98\x80", "\xE2\x80\x9B\xF0\x9F\x98\x80"},  // 0x80-0x9F inside
      {"\xE2\x80", "\xE2?"},       // an unfinished sequence: its bytes one by one
      {"\xFF\xA0~", "\xFF\xA0~"},  // other stray bytes are no controls
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(maskControlCharacters(c.text), c.shown) << "text " << hex(c.text);
  }
}

}  // namespace
}  // namespace vtq
