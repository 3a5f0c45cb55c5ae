#include "dos/find.h"

#include <algorithm>
#include <utility>

#include "dos/ascii.h"

namespace vtq {

bool nameLess(std::string_view a, std::string_view b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    const unsigned char x = static_cast<unsigned char>(lowerAscii(a[i]));
    const unsigned char y = static_cast<unsigned char>(lowerAscii(b[i]));
    if (x != y) {
      return x < y;
    }
  }
  if (a.size() != b.size()) {
    return a.size() < b.size();
  }
  return a < b;  // equal ignoring case: the stored bytes decide, so the order is total
}

bool attributePassesMask(std::uint8_t attribute, std::uint8_t mask) {
  if (attribute & (kHidden | kSystem)) {
    return false;
  }
  // A directory search returns directories only; a file search files only.
  return ((attribute & kDirectory) != 0) == ((mask & kDirectory) != 0);
}

bool isEnteredByWalk(const FoundEntry& entry) {
  return entry.attribute == kDirectory && entry.name != "." && entry.name != ".." &&
         !entry.name.empty() && entry.name.front() != '\\';
}

std::vector<const FoundEntry*> searchListing(const std::vector<FoundEntry>& entries,
                                             const WildcardPattern* pattern, std::uint8_t mask) {
  std::vector<const FoundEntry*> found;
  const bool directories = (mask & kDirectory) != 0;
  for (const FoundEntry& entry : entries) {
    if (!attributePassesMask(entry.attribute, mask)) {
      continue;
    }
    if (!directories && (pattern == nullptr || !pattern->matches(entry.name))) {
      continue;
    }
    found.push_back(&entry);
  }
  const auto inFindOrder = [](const FoundEntry* a, const FoundEntry* b) {
    return nameLess(a->name, b->name);
  };
  // Hosts mostly hand their listings over in find order already: a check costs one comparison
  // an entry, a sort several.
  if (!std::is_sorted(found.begin(), found.end(), inFindOrder)) {
    std::sort(found.begin(), found.end(), inFindOrder);
  }
  return found;
}

}  // namespace vtq
