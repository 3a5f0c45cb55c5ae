// The attribute rules every host's search follows.
#include "dos/find.h"

#include <gtest/gtest.h>

namespace vtq {
namespace {

TEST(AttributeMask, FileSearchesReturnFilesAndDirectorySearchesDirectoriesOnly) {
  const struct {
    std::uint8_t attribute;
    std::uint8_t mask;
    bool passes;
  } cases[] = {
      {0, 0, true},
      {kReadOnly | kArchive, 0, true},
      {kDirectory, 0, false},
      {0, kDirectory, false},  // no file is ever returned by a directory search
      {kReadOnly, kDirectory, false},
      {kDirectory, kDirectory, true},
      {kDirectory | kReadOnly, kDirectory, true},  // returned, though the walk does not enter it
      {kHidden, 0, false},
      {kSystem, 0, false},
      {kDirectory | kHidden, kDirectory, false},
      {kDirectory | kSystem, kDirectory | kHidden | kSystem, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(attributePassesMask(c.attribute, c.mask), c.passes)
        << "attribute " << int(c.attribute) << ", mask " << int(c.mask);
  }
}

}  // namespace
}  // namespace vtq
