#include "platform/win32/process.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win32/text.h"

namespace vtq::win32 {
namespace {

// A block as Windows hands one over: each string ended by a NUL, the block by another.
std::wstring block(const std::vector<std::wstring>& entries) {
  std::wstring text;
  for (const std::wstring& entry : entries) {
    text += entry + L'\0';
  }
  return text + L'\0';
}

// The entries of `text`, joined by "|" so that a failed comparison shows them all.
std::string entriesOf(const std::wstring& text) {
  std::string shown;
  for (const wchar_t* at = text.c_str(); *at != 0; at += std::wcslen(at) + 1) {
    shown += (shown.empty() ? "" : "|") + toUtf8(at);
  }
  return shown;
}

TEST(Win32Interpreter, RunsTheLineAsItIsWithRegistrySettingsOff) {
  EXPECT_EQ(interpreterCommandLine(L"C:\\Windows\\system32\\cmd.exe", "del \"x!OS!y.txt\""),
            L"\"C:\\Windows\\system32\\cmd.exe\" /d /v:off /s /c \"del \"x!OS!y.txt\"\"");
}

TEST(Win32Interpreter, TakesNoDirectoryWindowsWouldReadAsAnother) {
  const std::string dotted =
      "the directory C:\\keep. ends in a dot or a blank, which Windows drops from a path: the "
      "command would run in another directory";
  const struct {
    std::wstring directory;
    std::string fault;  // empty: none
  } cases[] = {
      {L"C:\\", ""},
      {L"C:\\keep", ""},
      {L"C:\\.hidden\\a.b\\x.y.z", ""},
      {L"C:\\keep.", dotted},
      {L"C:\\keep.\\sub", dotted},
      {L"C:\\keep.\\sub.", dotted},  // the first such name is named
      {L"C:\\a\\b \\c",
       "the directory C:\\a\\b  ends in a dot or a blank, which Windows drops "
       "from a path: the command would run in another directory"},
      {L"C:\\a\\...",
       "the directory C:\\a\\... ends in a dot or a blank, which Windows drops "
       "from a path: the command would run in another directory"},
      {L"C:\\a\x7f.",
       "the directory C:\\a?. ends in a dot or a blank, which Windows drops from "
       "a path: the command would run in another directory"},
      {L"C:\\" + std::wstring(255, L'a'), ""},  // 258 characters, the longest cmd.exe takes
      {L"C:\\" + std::wstring(256, L'a'),
       "the directory is longer than the 258 characters cmd.exe takes as its current directory"},
  };
  for (const auto& c : cases) {
    const std::optional<std::string> fault = interpreterDirectoryFault(c.directory);
    EXPECT_EQ(fault.value_or(""), c.fault) << toUtf8(c.directory);
  }
}

TEST(Win32Interpreter, NamesEndingInADotOrABlankAreTheOnesWindowsShortens) {
  for (const wchar_t* name : {L"report.doc.", L"notes ", L"a. .", L"...", L"x\t."}) {
    EXPECT_TRUE(endsInDroppedCharacter(name)) << toUtf8(name);
  }
  for (const wchar_t* name : {L"report.doc", L".profile", L" lead", L"a.b", L"tab\t", L""}) {
    EXPECT_FALSE(endsInDroppedCharacter(name)) << toUtf8(name);
  }
}

TEST(Win32Interpreter, SetsAVariableInTheBlockInItsPlace) {
  const struct {
    std::vector<std::wstring> given;
    std::string expected;
  } cases[] = {
      {{}, "Name=1"},
      {{L"=C:=C:\\dir", L"A=x", L"Z=y"}, "=C:=C:\\dir|A=x|Name=1|Z=y"},
      {{L"a=x", L"name=0", L"z=y"}, "a=x|Name=1|z=y"},    // replaced, whatever its case
      {{L"A=x", L"B=y"}, "A=x|B=y|Name=1"},               // last
      {{L"O=x"}, "Name=1|O=x"},                           // first
      {{L"Z=y", L"NAME=old", L"A=x"}, "Name=1|Z=y|A=x"},  // unsorted: one entry all the same
      {{L"NameX=2", L"Nam=3"}, "Name=1|NameX=2|Nam=3"},   // a longer name sorts after it
      {{L"=x=odd", L"Name"}, "=x=odd|Name=1"},            // an entry without a value
  };
  for (const auto& c : cases) {
    const std::wstring given = block(c.given);
    const std::wstring result = environmentWith(given.c_str(), L"Name", L"1");
    EXPECT_EQ(entriesOf(result), c.expected) << entriesOf(given);
    EXPECT_EQ(result.substr(result.size() - 2), std::wstring(2, L'\0')) << entriesOf(given);
  }
}

}  // namespace
}  // namespace vtq::win32
