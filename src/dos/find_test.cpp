// The attribute rules every host's search follows.
#include "dos/find.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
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

// The names in find order as a plain sort of the strings puts them.
std::vector<std::string> sortedByNameLess(std::vector<std::string> names) {
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return nameLess(a, b); });
  return names;
}

std::vector<std::string> namesOf(const FoundEntries& entries) {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    names.emplace_back(entries[i].name);
  }
  return names;
}

TEST(FoundEntries, BothSortsGiveFindOrder) {
  // Long shared prefixes, names ending inside the four bytes after them, case ties, "_" before
  // letters, and high bytes.
  const std::vector<std::vector<std::string>> cases = {
      {"file_0010.dat", "FILE_0002.DAT", "file_0002.dat", "file_001", "file_0", "file_",
       "file_00100", "File_0010.dat", "file_\xC3\xA9", "file__", "file_Z", "file_a"},
      {"b", "A", "a", "_", "B", "ab", "aB", "Ab", "\x7F", "\xFF", "~"},
      {"same", "same"},
      {"only"},
      {},
  };
  for (const std::vector<std::string>& names : cases) {
    FoundEntries byRecords;
    FoundEntries byNames;
    for (const std::string& name : names) {
      byRecords.add(name, 0, name.size());
      byNames.addName(name, kDirectory);
    }
    byRecords.sortInFindOrder();
    byNames.sortNamesInFindOrder();
    const std::vector<std::string> expected = sortedByNameLess(names);
    EXPECT_EQ(namesOf(byRecords), expected);
    EXPECT_EQ(namesOf(byNames), expected);
    for (std::size_t i = 0; i < byRecords.size(); ++i) {
      EXPECT_EQ(byRecords[i].size, byRecords[i].name.size()) << "facts travel with the name";
      EXPECT_EQ(byNames[i].attribute, kDirectory);
      EXPECT_EQ(byNames[i].size, 0u);
    }
  }
}

TEST(FoundEntries, KeepEveryByteAndFactExactly) {
  std::string everyByte;
  for (int c = 0; c < 256; ++c) {
    everyByte.push_back(static_cast<char>(c));
  }
  const std::string noZero = everyByte.substr(1);
  const DirectoryIdentity identity{7, 0xFFFFFFFFFFFFFFFFull};
  const std::vector<FoundEntry> entries = {
      {everyByte, kReadOnly | kArchive, 0xFFFFFFFFull, {}},  // the largest size kept inline
      {"", kHidden, 1, {}},                                  // empty: kept, distinct, never entered
      {noZero, kDirectory, 0, identity},
      {"big", kSystem, 0x100000000ull, {}},  // past 32 bits
      {"both", kDirectory, 5, identity},
  };
  FoundEntries list;
  for (const FoundEntry& entry : entries) {
    list.add(entry);
  }
  list.addName(noZero, kDirectory);  // a reader's name, its record made later
  list.recordNames();
  ASSERT_EQ(list.size(), entries.size() + 1);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const EntryView got = list[i];
    EXPECT_EQ(got.name, entries[i].name) << i;
    EXPECT_EQ(got.attribute, entries[i].attribute) << i;
    EXPECT_EQ(got.size, entries[i].size) << i;
    EXPECT_EQ(got.identity, entries[i].identity) << i;
    EXPECT_EQ(got.name.data()[got.name.size()], '\0') << "zero-terminated for the host";
  }
  EXPECT_EQ(list[entries.size()].name, noZero);
  EXPECT_FALSE(isEnteredByWalk(list[1].name, list[1].attribute));
  EXPECT_EQ(list.expanded().size(), list.size());
}

TEST(FoundEntries, FilterInPlaceKeepsNamesAndTakesNewFacts) {
  FoundEntries list;
  for (const char* name : {"a", "bbbbbbbbbb", "c", "dddddddddd", "e"}) {
    list.addName(name, 0);
  }
  list.recordNames();
  std::size_t kept = 0;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i % 2 == 0) {  // a, c, e
      list.replace(kept++, i, kArchive, 10 * i,
                   i == 2 ? DirectoryIdentity{1, 2} : DirectoryIdentity{});
    }
  }
  list.truncate(kept);
  list.compact();
  ASSERT_EQ(namesOf(list), (std::vector<std::string>{"a", "c", "e"}));
  // The three names kept, their records and one identity: the names dropped are let go.
  EXPECT_LE(list.bytesUsed(), 3 * (1 + 2 + 12) + 24);
  EXPECT_EQ(list[1].size, 20u);
  EXPECT_EQ(list[1].identity, (DirectoryIdentity{1, 2}));
  EXPECT_EQ(list[2].size, 40u);
  EXPECT_EQ(list[2].attribute, kArchive);
}

// A directory of a million names costs its names and twelve bytes an entry, not an allocation
// each or a doubled array.
TEST(FoundEntries, AMillionNamesCostLittleMoreThanTheirBytes) {
  constexpr std::size_t kCount = 1000000;
  FoundEntries list;
  std::size_t nameBytes = 0;
  char name[16];
  for (std::size_t i = 0; i < kCount; ++i) {
    // Backwards, so that the sort has work to do.
    const int length = std::snprintf(name, sizeof name, "f%07zu", kCount - 1 - i);
    list.addName(std::string_view(name, static_cast<std::size_t>(length)), 0);
    nameBytes += static_cast<std::size_t>(length);
  }
  list.recordNames();
  list.sortNamesInFindOrder();
  ASSERT_EQ(list.size(), kCount);
  EXPECT_LE(list.bytesUsed(), nameBytes + kCount * (2 + 12));
  EXPECT_EQ(list[0].name, "f0000000");
  EXPECT_EQ(list[kCount - 1].name, "f0999999");
  const WildcardPattern pattern("F09*");
  const std::vector<std::uint32_t> found = searchListing(list, &pattern, 0);
  ASSERT_EQ(found.size(), 100000u);
  EXPECT_EQ(list[found.front()].name, "f0900000");
}

TEST(SearchListing, CompactListingsReturnWhatEntryListsReturn) {
  const std::vector<FoundEntry> listing = {
      {"b.txt", 0, 1, {}},       {"A.TXT", 0, 2, {}},         {"_x.txt", 0, 3, {}},
      {"a.txt", 0, 4, {}},       {"NOTE.MD", 0, 5, {}},       {"DIR", kDirectory, 0, {}},
      {"H.TXT", kHidden, 6, {}}, {"ADIR", kDirectory, 0, {}}, {"S.TXT", kSystem, 7, {}},
  };
  FoundEntries compact;
  for (const FoundEntry& entry : listing) {
    compact.add(entry);
  }
  const WildcardPattern pattern("*.TXT");
  for (std::uint8_t mask : {std::uint8_t{0}, std::uint8_t{kDirectory}}) {
    std::string fromList;
    for (const FoundEntry* entry : searchListing(listing, &pattern, mask)) {
      fromList += entry->name + " ";
    }
    std::string fromCompact;
    for (std::uint32_t index : searchListing(compact, &pattern, mask)) {
      fromCompact += std::string(compact[index].name) + " ";
    }
    EXPECT_EQ(fromCompact, fromList) << "mask " << int(mask);
  }
}

}  // namespace
}  // namespace vtq
