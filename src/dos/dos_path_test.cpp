#include "dos/dos_path.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vtq {
namespace {

TEST(DosPath, ATypedPathReadsAsTheNamesItStandsFor) {
  const struct {
    const char* path;
    std::vector<std::string> names;
  } cases[] = {
      {"\\", {}},
      {"", {}},
      {"\\WORK", {"WORK"}},
      {"\\WORK\\SUB", {"WORK", "SUB"}},
      {"\\WORK\\", {"WORK"}},
      {"\\\\WORK\\\\\\SUB", {"WORK", "SUB"}},  // empty names count for nothing
      {"\\.\\WORK\\.", {"WORK"}},
      {"\\WORK\\..\\SRC", {"SRC"}},
      {"\\..", {}},  // never above the root
      {"\\..\\..\\A\\..\\..\\B", {"B"}},
      {"\\a\\..\\..\\A\\.\\B\\\\C\\", {"A", "B", "C"}},
      {"\\...\\x", {"...", "x"}},  // only "." and ".." are special
      {"\\my dir\\ä", {"my dir", "\xC3\xA4"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> names;
    for (std::string_view name : typedPathNames(c.path)) {
      names.emplace_back(name);
    }
    EXPECT_EQ(names, c.names) << "path «" << c.path << "»";
  }
}

}  // namespace
}  // namespace vtq
