#include "dos/windows_interpreter.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vtq {
namespace {

constexpr char kCmd[] = "C:\\Windows\\system32\\cmd.exe";

std::string repeated(const std::string& text, std::size_t times) {
  std::string result;
  for (std::size_t i = 0; i < times; ++i) {
    result += text;
  }
  return result;
}

TEST(WindowsInterpreter, RunsTheLineAsItIsWithRegistrySettingsOff) {
  const struct {
    const char* line;
    const char* commandLine;
  } cases[] = {
      // "/d" (no AutoRun), "/v:off" ("!" stays itself) and "/s /c" with the line in one pair.
      {"del \"x!OS!y.txt\"",
       "\"C:\\Windows\\system32\\cmd.exe\" /d /v:off /s /c \"del \"x!OS!y.txt\"\""},
      // A line that begins and ends with a quote keeps both: only the outer pair goes.
      {"\"a b.exe\" \"c d\"",
       "\"C:\\Windows\\system32\\cmd.exe\" /d /v:off /s /c \"\"a b.exe\" \"c d\"\""},
      {"", "\"C:\\Windows\\system32\\cmd.exe\" /d /v:off /s /c \"\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(windowsInterpreterLine(kCmd, c.line), c.commandLine) << c.line;
  }
}

TEST(WindowsInterpreter, CountsUtf16UnitsAsCmdDoes) {
  const struct {
    std::string text;
    std::size_t units;
  } cases[] = {
      {"", 0},
      {"echo", 4},
      {"caf\xc3\xa9", 4},       // U+00E9: two bytes, one unit
      {"\xe2\x82\xac", 1},      // U+20AC: three bytes, one unit
      {"\xf0\x9f\x98\x80", 2},  // U+1F600: a surrogate pair
      {"\xed\xa0\x80", 1},      // an unpaired surrogate as the Windows host writes one
      {"a\xff\xc3", 3},         // bytes that begin no character: one unit each
      {"\xe2\x82", 2},          // a cut sequence: each byte on its own
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf16Units(c.text), c.units) << c.text;
  }
}

TEST(WindowsInterpreter, TheRoomIsTheLimitLessTheWrapping) {
  // `"` + 27 + `" /d /v:off /s /c "` (19) + `"`: 48 units around the line.
  EXPECT_EQ(windowsInterpreterRoom(kCmd), kWindowsInterpreterLineLimit - 48);
  // A path beyond U+FFFF counts two units a character.
  EXPECT_EQ(windowsInterpreterRoom("C:\\\xf0\x9f\x98\x80\\cmd.exe"),
            kWindowsInterpreterLineLimit - (13 + 21));
  EXPECT_EQ(windowsInterpreterRoom(std::string(kWindowsInterpreterLineLimit, 'a')), 0U);
}

TEST(WindowsInterpreter, RefusesOnlyALineLongerThanCmdTakes) {
  const std::string fits(windowsInterpreterRoom(kCmd), 'x');
  const std::string refusal = "the command line is longer than the 8191 characters cmd.exe takes";
  const struct {
    std::string line;
    std::optional<std::string> fault;
  } cases[] = {
      {fits, std::nullopt},
      {fits + "x", refusal},
      // Two-byte characters count one unit: as many fit as ASCII ones.
      {repeated("\xc3\xa9", fits.size()), std::nullopt},
      {repeated("\xc3\xa9", fits.size() + 1), refusal},
      {std::string(fits.size() - 2, 'x') + "\xf0\x9f\x98\x80", std::nullopt},
      {std::string(fits.size() - 1, 'x') + "\xf0\x9f\x98\x80", refusal},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(windowsInterpreterLineFault(windowsInterpreterLine(kCmd, c.line)), c.fault)
        << c.line.size();
  }
}

}  // namespace
}  // namespace vtq
