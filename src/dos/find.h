// What a directory search returns and in which order: the attribute bits, the entries and their
// identities, find order, the attribute mask, and which entries of a listing a search returns and
// the walk enters. Every host hands its entries over through these, so that all answer alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dos/wildcard.h"

namespace vtq {

// Attribute bits of a directory entry, as the DOS find operations report them.
enum Attribute : std::uint8_t {
  kReadOnly = 0x01,
  kHidden = 0x02,
  kSystem = 0x04,
  kDirectory = 0x10,
  kArchive = 0x20,
};

// The identity of a directory on its host: equal for the same directory as long as it exists
// (POSIX: device and inode; Win32: volume serial number and file index). All zero when the host
// cannot tell, which matches any.
struct DirectoryIdentity {
  std::uint64_t volume = 0;
  std::uint64_t file = 0;

  bool known() const { return volume != 0 || file != 0; }
  bool operator==(const DirectoryIdentity&) const = default;
};

// One entry returned by a find operation.
struct FoundEntry {
  std::string name;            // as stored on the host, with its case
  std::uint8_t attribute = 0;  // Attribute bits
  std::uint64_t size = 0;      // bytes; 0 for directories
  DirectoryIdentity identity;  // of a directory, when the host knows it
};

// One entry of a FoundEntries as read back: the name views the list's arena (zero-terminated) and
// stays valid while the list lives and nothing is added to it.
struct EntryView {
  std::string_view name;
  std::uint8_t attribute = 0;
  std::uint64_t size = 0;
  DirectoryIdentity identity;
};

// A directory's entries kept compactly, so that a directory of millions costs little more than
// its names: every name in one arena, a record of 16 bytes per entry, and the identities (of
// directories, a few) beside them. Entries keep the order they were added in until sorted.
class FoundEntries {
 public:
  std::size_t size() const { return records_.size(); }
  bool empty() const { return records_.empty(); }
  EntryView operator[](std::size_t index) const;
  // The name of entry `index` alone, zero-terminated.
  std::string_view name(std::size_t index) const { return nameOf(records_[index]); }

  void add(std::string_view name, std::uint8_t attribute, std::uint64_t size = 0,
           DirectoryIdentity identity = {});
  void add(const FoundEntry& entry) {
    add(entry.name, entry.attribute, entry.size, entry.identity);
  }
  // For a reader that learns the count only at the end: names added with addName (none holding
  // a zero byte) get their records from recordNames, all at once and sized once, in the order
  // added.
  void addName(std::string_view name, std::uint8_t attribute);
  void recordNames();

  // Filtering in place: entry `at` (at most `from`) becomes entry `from`'s name with the facts
  // given; truncate then drops the entries from `count` on.
  void replace(std::size_t at, std::size_t from, std::uint8_t attribute, std::uint64_t size,
               DirectoryIdentity identity);
  void truncate(std::size_t count);
  // Lets go of what entries dropped since left behind: the names of a list that kept fewer
  // than half its bytes move to an arena of their own, and no room is kept to grow.
  void compact();

  // True when the entries stand in find order.
  bool inFindOrder() const;
  // Puts the entries in find order; the names stay where they are, only the records move.
  void sortInFindOrder();
  // The same for entries whose facts are still to come (all added with addName): faster, as
  // the records' own room keeps a few bytes of each name meanwhile. Their sizes are then 0.
  void sortNamesInFindOrder();
  void clear();

  // The bytes the list holds in use: its names and its records, not counting room to grow.
  std::size_t bytesUsed() const {
    return arena_.size() + records_.capacity() * sizeof(Record) +
           extras_.capacity() * sizeof(Extra);
  }

  // Every entry as a FoundEntry of its own, in the list's order: for small listings and tests.
  std::vector<FoundEntry> expanded() const;

 private:
  // The names side by side in one block that grows in place where the allocator can (a large
  // block is remapped rather than copied), so that a listing never holds two copies of its
  // names.
  class Arena {
   public:
    Arena() = default;
    Arena(Arena&& other) noexcept;
    Arena& operator=(Arena&& other) noexcept;
    ~Arena();

    std::size_t size() const { return size_; }
    const char* data() const { return data_; }
    char& operator[](std::size_t at) { return data_[at]; }
    char operator[](std::size_t at) const { return data_[at]; }
    // Appends `bytes`, a zero byte and `last`; throws std::bad_alloc when it cannot grow.
    void append(std::string_view bytes, char last);
    void clear() { size_ = 0; }
    // Keeps no room beyond the bytes in use.
    void shrink();

   private:
    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
  };

  // Where a name lies in the arena; the byte after its terminating zero holds the attribute,
  // with kHasExtra set when `value` indexes extras_ rather than being the size (an identity is
  // known, or the size takes more than 32 bits).
  struct Record {
    std::uint32_t nameAt;
    std::uint32_t nameLength;
    std::uint32_t value;
  };
  struct Extra {
    std::uint64_t size;
    DirectoryIdentity identity;
  };
  static constexpr std::uint8_t kHasExtra = 0x80;

  std::uint32_t valueFor(std::uint64_t size, DirectoryIdentity identity, std::uint8_t& attribute);
  std::string_view nameOf(const Record& record) const {
    return {arena_.data() + record.nameAt, record.nameLength};
  }

  Arena arena_;  // each name, then a zero, then its attribute byte
  std::vector<Record> records_;
  std::vector<Extra> extras_;
  std::size_t unrecorded_ = 0;  // where in the arena the names without records start
};

// Find order, the order in which every host's find returns names: ASCII case ignored with letters
// folded to lower case (so "_" sorts before letters), then byte by byte.
bool nameLess(std::string_view a, std::string_view b);

// True when an entry with attribute `attribute` is returned by a search with mask `mask`.
bool attributePassesMask(std::uint8_t attribute, std::uint8_t mask);

// True when the walk enters the directory entry `entry`: a plain directory (attribute exactly
// kDirectory: read-only, hidden, system or archive keeps the walk out) whose name is one name,
// not "." or "..", and not one beginning with "\\", which would read as a path.
bool isEnteredByWalk(std::string_view name, std::uint8_t attribute);
inline bool isEnteredByWalk(const FoundEntry& entry) {
  return isEnteredByWalk(entry.name, entry.attribute);
}

// The entries of a directory's listing that a search returns, in find order: with mask 0 the
// files (neither hidden nor system) whose names match `pattern`; with kDirectory the directories
// that are neither hidden nor system, whatever their names (`pattern` may then be null).
std::vector<const FoundEntry*> searchListing(const std::vector<FoundEntry>& entries,
                                             const WildcardPattern* pattern, std::uint8_t mask);
// True when an entry of `name` and `attribute` is one searchListing returns for `pattern` and
// `mask`.
bool isReturnedBySearch(std::string_view name, std::uint8_t attribute,
                        const WildcardPattern* pattern, std::uint8_t mask);

// The same for a compact listing: the indices of the entries returned, in find order.
std::vector<std::uint32_t> searchListing(const FoundEntries& entries,
                                         const WildcardPattern* pattern, std::uint8_t mask);

// Calls `visit(index)` for each entry searchListing returns, in its order, while `visit` returns
// true: over a listing in find order, as hosts mostly hand them over, without an index of its
// own. False when `visit` stopped it.
template <typename Visit>
bool forEachFound(const FoundEntries& entries, const WildcardPattern* pattern, std::uint8_t mask,
                  Visit visit) {
  if (!entries.inFindOrder()) {
    for (std::uint32_t index : searchListing(entries, pattern, mask)) {
      if (!visit(index)) {
        return false;
      }
    }
    return true;
  }
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const EntryView entry = entries[i];
    if (isReturnedBySearch(entry.name, entry.attribute, pattern, mask) &&
        !visit(static_cast<std::uint32_t>(i))) {
      return false;
    }
  }
  return true;
}

}  // namespace vtq
