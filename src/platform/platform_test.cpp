// The rules every host shares, and the in-memory host's use of them.
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/fake/fake_platform.h"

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

TEST(AttributeMask, TheInMemoryHostFollowsIt) {
  FakePlatform fake;
  fake.addFile("C:\\A.TXT");
  fake.addDirectory("C:\\SUB");
  fake.addDirectory("C:\\RO", kDirectory | kReadOnly);
  fake.addDirectory("C:\\HID", kDirectory | kHidden);
  fake.setCurrent('C', "\\");
  std::string names;
  FindRecord record;
  for (bool found = fake.findFirst("*.*", kDirectory, record); found;
       found = fake.findNext(record)) {
    names += record.entry.name + " ";
  }
  EXPECT_EQ(names, "RO SUB ");
  names.clear();
  for (bool found = fake.findFirst("*.*", 0, record); found; found = fake.findNext(record)) {
    names += record.entry.name + " ";
  }
  EXPECT_EQ(names, "A.TXT ");
}

}  // namespace
}  // namespace vtq
