#include "dos/search_path.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vtq {
namespace {

const SearchPathRules kPosix{':', true, isAbsolutePosixPath};
const SearchPathRules kWindows{';', false, isAbsoluteWindowsPath};

TEST(SearchPath, ThePosixEntriesThatSearchTheCommandsDirectory) {
  const struct {
    const char* path;
    std::optional<std::string> relative;
  } cases[] = {
      {"/usr/bin:/bin", std::nullopt},
      {"/usr/local/bin", std::nullopt},
      {"", ""},                     // one empty entry: the current directory
      {":/usr/bin:/bin", ""},       // leading
      {"/usr/bin::/bin", ""},       // in the middle
      {"/usr/bin:/bin:", ""},       // trailing
      {"/usr/bin:.:/bin", "."},     // the current directory by name
      {"/usr/bin:./bin", "./bin"},  // below it
      {"bin:/usr/bin", "bin"},      // any relative entry
      {"/usr/bin:../x", "../x"},
      {"/usr/bin:~/bin", "~/bin"},  // the shell does not expand "~" in PATH
      {"/usr/bin:.:bin", "."},      // the first one is named
  };
  for (const auto& c : cases) {
    EXPECT_EQ(firstRelativeSearchPathEntry(c.path, kPosix), c.relative) << "PATH=" << c.path;
  }
}

TEST(SearchPath, TheWindowsEntriesThatSearchTheCommandsDirectory) {
  const struct {
    const char* path;
    std::optional<std::string> relative;
  } cases[] = {
      {"C:\\Windows\\system32;C:\\Windows", std::nullopt},
      {"c:/tools;\\\\server\\share\\bin", std::nullopt},
      {"\"C:\\Program Files\\x\";C:\\Windows", std::nullopt},
      {"C:\\Windows;", std::nullopt},  // cmd.exe skips an empty entry
      {"C:\\Windows;;C:\\x", std::nullopt},
      {"C:\\Windows;.", "."},
      {"C:\\Windows;.\\bin", ".\\bin"},
      {"bin;C:\\Windows", "bin"},
      {"C:\\Windows;\\bin", "\\bin"},  // the root of whichever drive is current
      {"C:\\Windows;C:bin", "C:bin"},  // that drive's current directory
      {"C:\\Windows;\\\\", "\\\\"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(firstRelativeSearchPathEntry(c.path, kWindows), c.relative) << "PATH=" << c.path;
  }
}

}  // namespace
}  // namespace vtq
