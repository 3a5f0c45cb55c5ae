// The attribute rules every host's search follows.
#include "dos/find.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

TEST(EnteredByWalk, OnlyPlainDirectoriesWithOneNameAreEntered) {
  const struct {
    const char* name;
    std::uint8_t attribute;
    bool entered;
  } cases[] = {
      {"SUB", kDirectory, true},
      {"SUB", kDirectory | kReadOnly, false},
      {"SUB", kDirectory | kHidden, false},
      {"SUB", kDirectory | kSystem, false},
      {"SUB", kDirectory | kArchive, false},
      {"SUB.TXT", 0, false},
      {".", kDirectory, false},
      {"..", kDirectory, false},
      {"", kDirectory, false},
      {"\\ROOT", kDirectory, false},  // would read as a path from the root
      {"a\\b", kDirectory, true},     // a host name holding a backslash is still one name
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isEnteredByWalk({c.name, c.attribute, 0, {}}), c.entered)
        << "\"" << c.name << "\" attribute " << int(c.attribute);
  }
}

TEST(SearchListing, ReturnsMatchesInFindOrderWhateverTheListingOrder) {
  const std::vector<FoundEntry> listing = {
      {"b.txt", 0, 1, {}},       {"A.TXT", 0, 2, {}},         {"_x.txt", 0, 3, {}},
      {"a.txt", 0, 4, {}},       {"NOTE.MD", 0, 5, {}},       {"DIR", kDirectory, 0, {}},
      {"H.TXT", kHidden, 6, {}}, {"ADIR", kDirectory, 0, {}},
  };
  const WildcardPattern pattern("*.TXT");
  std::string files;
  for (const FoundEntry* entry : searchListing(listing, &pattern, 0)) {
    files += entry->name + " ";
  }
  EXPECT_EQ(files, "_x.txt A.TXT a.txt b.txt ");  // "_" before letters; case ties by bytes
  std::string directories;
  for (const FoundEntry* entry : searchListing(listing, nullptr, kDirectory)) {
    directories += entry->name + " ";
  }
  EXPECT_EQ(directories, "ADIR DIR ");
}

}  // namespace
}  // namespace vtq
