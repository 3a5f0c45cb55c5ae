#include "dos/windows_command_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vtq {
namespace {

TEST(WindowsQueryText, OneQuotedTextIsTheQueryAsTyped) {
  const struct {
    const char* commandLine;
    std::optional<std::string> query;  // nothing: the C runtime's arguments serve
  } cases[] = {
      // The inner quotes and a backslash before a quote stay as typed.
      {R"(vtq "h:\q; *.txt; [copy #1 "H:\My Backup\"]")",
       R"(h:\q; *.txt; [copy #1 "H:\My Backup\"])"},
      {R"(vtq "a; b; [c "d"]")", R"(a; b; [c "d"])"},
      {R"(vtq "x; *.*; [copy "a b" "c d"]")", R"(x; *.*; [copy "a b" "c d"])"},
      {R"(vtq "x; *.*; [echo "a" "b"]")", R"(x; *.*; [echo "a" "b"])"},
      {R"(vtq "x; [echo "]")", R"(x; [echo "])"},
      {R"(vtq "x; [echo \\"a"]")", R"(x; [echo \\"a"])"},  // "\\" escapes no quote
      // The program's name, quoted (blanks and all) or not, and the blanks around the text.
      {R"("C:\Program Files\vtq\vtq.exe" "a; [c "d"]")", R"(a; [c "d"])"},
      {R"("C:\x y\vtq.exe""a; [c "d"]")", R"(a; [c "d"])"},
      {"C:\\Tools\\vtq.exe \t \"a; [c \"d\"]\" \t ", R"(a; [c "d"])"},
      // Several arguments, or none quoted as a whole: as the C runtime reads them.
      {R"(vtq "a" "b")", std::nullopt},
      {R"(vtq "a"  "b"  )", std::nullopt},
      {"vtq \"a\"\t\"b\"", std::nullopt},
      {R"(vtq "c:\my docs" ; *.txt ; "[del #1]")", std::nullopt},
      {R"(vtq "a; [echo " x"]")", std::nullopt},  // read as "a; [echo " and "x"]"
      {R"(vtq "a; b; [c]" d)", std::nullopt},
      {R"(vtq a; b; [c "d"])", std::nullopt},
      {R"(vtq x "a; b; [c "d"]")", std::nullopt},
      // Quoted for the C runtime, every inner quote escaped, or with none to lose.
      {R"(vtq "h:\q; *.txt; [copy #1 \"H:\My Backup\"]")", std::nullopt},
      {R"(vtq "a; [c \\\"d\\\"]")", std::nullopt},
      {R"(vtq "c:\; *.txt")", std::nullopt},
      {R"(vtq "c:\")", std::nullopt},
      {R"(vtq "")", std::nullopt},
      {R"(vtq " ")", std::nullopt},
      // Nothing quoted as a whole.
      {R"(vtq ")", std::nullopt},  // a lone quote
      {R"(vtq "   )", std::nullopt},
      {"vtq", std::nullopt},
      {"vtq   ", std::nullopt},
      {R"("vtq.exe)", std::nullopt},  // a quoted name never closed: nothing after it
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(windowsQueryText(c.commandLine), c.query) << c.commandLine;
  }
}

}  // namespace
}  // namespace vtq
