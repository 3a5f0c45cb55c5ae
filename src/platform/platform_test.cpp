// The in-memory host's listing read by the rules every host shares.
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/fake/fake_platform.h"

namespace vtq {
namespace {

std::string names(const FoundEntries& listing, const std::vector<std::uint32_t>& found) {
  std::string text;
  for (std::uint32_t index : found) {
    text += std::string(listing[index].name) + " ";
  }
  return text;
}

TEST(SearchListing, ReturnsWhatEachMaskFindsInFindOrder) {
  FakePlatform fake;
  fake.addFile("C:\\b.txt");
  fake.addFile("C:\\A.TXT");
  fake.addFile("C:\\HIDDEN.TXT", 0, kHidden);
  fake.addFile("C:\\NOTE.MD");
  fake.addDirectory("C:\\SUB");
  fake.addDirectory("C:\\RO", kDirectory | kReadOnly);
  fake.addDirectory("C:\\HID", kDirectory | kHidden);
  const OpenedDirectory root = fake.openDriveRoot(2);
  ASSERT_TRUE(root.directory);
  const std::vector<WildcardPattern> patterns{WildcardPattern("*.TXT")};
  const DirectoryListing listing = fake.listDirectory(*root.directory, patterns);
  const FoundEntries& entries = listing.entries;
  EXPECT_EQ(names(entries, searchListing(entries, nullptr, kDirectory)), "RO SUB ");
  EXPECT_EQ(names(entries, searchListing(entries, &patterns[0], 0)), "A.TXT b.txt ");
  std::string entered;
  for (std::uint32_t index : searchListing(entries, nullptr, kDirectory)) {
    const EntryView entry = entries[index];
    entered += isEnteredByWalk(entry.name, entry.attribute) ? std::string(entry.name) + " " : "";
  }
  EXPECT_EQ(entered, "SUB ");  // a read-only directory is listed, never entered
}

}  // namespace
}  // namespace vtq
