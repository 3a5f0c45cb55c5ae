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

// Find order, the order in which every host's find returns names: ASCII case ignored with letters
// folded to lower case (so "_" sorts before letters), then byte by byte.
bool nameLess(std::string_view a, std::string_view b);

// True when an entry with attribute `attribute` is returned by a search with mask `mask`.
bool attributePassesMask(std::uint8_t attribute, std::uint8_t mask);

// True when the walk enters the directory entry `entry`: a plain directory (attribute exactly
// kDirectory: read-only, hidden, system or archive keeps the walk out) whose name is one name,
// not "." or "..", and not one beginning with "\\", which would read as a path.
bool isEnteredByWalk(const FoundEntry& entry);

// The entries of a directory's listing that a search returns, in find order: with mask 0 the
// files (neither hidden nor system) whose names match `pattern`; with kDirectory the directories
// that are neither hidden nor system, whatever their names (`pattern` may then be null).
std::vector<const FoundEntry*> searchListing(const std::vector<FoundEntry>& entries,
                                             const WildcardPattern* pattern, std::uint8_t mask);

}  // namespace vtq
