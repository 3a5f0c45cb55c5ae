// The in-memory host's use of the rules every host shares.
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/fake/fake_platform.h"

namespace vtq {
namespace {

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
