#include "dos/find.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include "dos/ascii.h"

namespace vtq {

bool nameLess(std::string_view a, std::string_view b) {
  const std::size_t common = std::min(a.size(), b.size());
  std::size_t i = 0;
  // Names of one directory often share a long prefix: bytes equal as stored are equal folded,
  // so they are passed eight at a time.
  for (; i + 8 <= common; i += 8) {
    std::uint64_t x;
    std::uint64_t y;
    std::memcpy(&x, a.data() + i, 8);
    std::memcpy(&y, b.data() + i, 8);
    if (x != y) {
      break;
    }
  }
  for (; i < common; ++i) {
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

bool isEnteredByWalk(std::string_view name, std::uint8_t attribute) {
  return attribute == kDirectory && name != "." && name != ".." && !name.empty() &&
         name.front() != '\\';
}

bool isReturnedBySearch(std::string_view name, std::uint8_t attribute,
                        const WildcardPattern* pattern, std::uint8_t mask) {
  if (!attributePassesMask(attribute, mask)) {
    return false;
  }
  return (mask & kDirectory) != 0 || (pattern != nullptr && pattern->matches(name));
}

namespace {

// Puts `found` in find order by `nameAt`. Hosts mostly hand their listings over in find order
// already: a check costs one comparison an entry, a sort several.
template <typename T, typename NameAt>
void sortInFindOrder(std::vector<T>& found, NameAt nameAt) {
  const auto inFindOrder = [&nameAt](const T& a, const T& b) {
    return nameLess(nameAt(a), nameAt(b));
  };
  if (!std::is_sorted(found.begin(), found.end(), inFindOrder)) {
    std::sort(found.begin(), found.end(), inFindOrder);
  }
}

}  // namespace

std::vector<const FoundEntry*> searchListing(const std::vector<FoundEntry>& entries,
                                             const WildcardPattern* pattern, std::uint8_t mask) {
  std::vector<const FoundEntry*> found;
  for (const FoundEntry& entry : entries) {
    if (isReturnedBySearch(entry.name, entry.attribute, pattern, mask)) {
      found.push_back(&entry);
    }
  }
  sortInFindOrder(found, [](const FoundEntry* entry) -> std::string_view { return entry->name; });
  return found;
}

std::vector<std::uint32_t> searchListing(const FoundEntries& entries,
                                         const WildcardPattern* pattern, std::uint8_t mask) {
  std::vector<std::uint32_t> found;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const EntryView entry = entries[i];
    if (isReturnedBySearch(entry.name, entry.attribute, pattern, mask)) {
      found.push_back(static_cast<std::uint32_t>(i));
    }
  }
  sortInFindOrder(found, [&entries](std::uint32_t i) { return entries.name(i); });
  return found;
}

EntryView FoundEntries::operator[](std::size_t index) const {
  const Record& record = records_[index];
  const std::uint8_t stored =
      static_cast<std::uint8_t>(arena_[record.nameAt + record.nameLength + 1]);
  EntryView entry{nameOf(record), static_cast<std::uint8_t>(stored & ~kHasExtra), record.value, {}};
  if (stored & kHasExtra) {
    entry.size = extras_[record.value].size;
    entry.identity = extras_[record.value].identity;
  }
  return entry;
}

std::uint32_t FoundEntries::valueFor(std::uint64_t size, DirectoryIdentity identity,
                                     std::uint8_t& attribute) {
  attribute = static_cast<std::uint8_t>(attribute & ~kHasExtra);
  if (!identity.known() && size <= std::numeric_limits<std::uint32_t>::max()) {
    return static_cast<std::uint32_t>(size);
  }
  attribute |= kHasExtra;
  extras_.push_back({size, identity});
  return static_cast<std::uint32_t>(extras_.size() - 1);
}

void FoundEntries::addName(std::string_view name, std::uint8_t attribute) {
  // Offsets are 32 bits: an arena past 4 GiB is out of memory for a listing.
  if (arena_.size() + name.size() + 2 > std::numeric_limits<std::uint32_t>::max()) {
    throw std::bad_alloc();
  }
  arena_.append(name, static_cast<char>(attribute & ~kHasExtra));
}

void FoundEntries::recordNames() {
  std::size_t count = 0;
  for (std::size_t at = unrecorded_; at < arena_.size(); ++count) {
    at += std::strlen(arena_.data() + at) + 2;
  }
  records_.reserve(records_.size() + count);
  for (std::size_t at = unrecorded_; at < arena_.size();) {
    const std::size_t length = std::strlen(arena_.data() + at);
    records_.push_back({static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(length), 0});
    at += length + 2;
  }
  unrecorded_ = arena_.size();
}

void FoundEntries::add(std::string_view name, std::uint8_t attribute, std::uint64_t size,
                       DirectoryIdentity identity) {
  recordNames();
  const std::size_t at = arena_.size();
  addName(name, attribute);
  const std::uint32_t value = valueFor(size, identity, attribute);
  arena_[arena_.size() - 1] = static_cast<char>(attribute);
  records_.push_back(
      {static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(name.size()), value});
  unrecorded_ = arena_.size();
}

void FoundEntries::replace(std::size_t at, std::size_t from, std::uint8_t attribute,
                           std::uint64_t size, DirectoryIdentity identity) {
  Record record = records_[from];
  record.value = valueFor(size, identity, attribute);
  arena_[record.nameAt + record.nameLength + 1] = static_cast<char>(attribute);
  records_[at] = record;
}

void FoundEntries::truncate(std::size_t count) {
  records_.resize(std::min(count, records_.size()));
}

bool FoundEntries::inFindOrder() const {
  return std::is_sorted(records_.begin(), records_.end(), [this](const Record& a, const Record& b) {
    return nameLess(nameOf(a), nameOf(b));
  });
}

void FoundEntries::sortInFindOrder() {
  vtq::sortInFindOrder(records_, [this](const Record& record) { return nameOf(record); });
}

void FoundEntries::sortNamesInFindOrder() {
  recordNames();
  if (records_.empty()) {
    return;
  }
  // Every name agrees with the first, folded, up to `common`: the four folded bytes from there
  // (zeros past a name's end) order two names wherever they differ, and only names equal there
  // are compared whole. Names of one directory share long prefixes ("IMG_0", "file_0").
  const std::string_view first = nameOf(records_.front());
  std::size_t common = first.size();
  for (const Record& record : records_) {
    const std::string_view name = nameOf(record);
    std::size_t i = 0;
    while (i < common && i < name.size() && lowerAscii(name[i]) == lowerAscii(first[i])) {
      ++i;
    }
    common = i;
  }
  for (Record& record : records_) {
    const std::string_view name = nameOf(record);
    std::uint32_t key = 0;
    for (std::size_t i = common; i < common + 4; ++i) {
      const unsigned char byte =
          i < name.size() ? static_cast<unsigned char>(lowerAscii(name[i])) : 0;
      key = (key << 8) | byte;
    }
    record.value = key;
  }
  std::sort(records_.begin(), records_.end(), [this](const Record& a, const Record& b) {
    return a.value != b.value ? a.value < b.value : nameLess(nameOf(a), nameOf(b));
  });
  for (Record& record : records_) {
    record.value = 0;
  }
}

void FoundEntries::compact() {
  recordNames();
  std::size_t kept = 0;
  for (const Record& record : records_) {
    kept += record.nameLength + 2;
  }
  if (kept * 2 < arena_.size()) {
    Arena names;
    for (Record& record : records_) {
      const std::uint32_t at = static_cast<std::uint32_t>(names.size());
      names.append(nameOf(record), arena_[record.nameAt + record.nameLength + 1]);
      record.nameAt = at;
    }
    arena_ = std::move(names);
    unrecorded_ = arena_.size();
  }
  arena_.shrink();
  records_.shrink_to_fit();
}

void FoundEntries::Arena::shrink() {
  if (size_ == capacity_ || size_ == 0) {
    return;
  }
  if (char* shrunk = static_cast<char*>(std::realloc(data_, size_))) {
    data_ = shrunk;
    capacity_ = size_;
  }
}

FoundEntries::Arena::Arena(Arena&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

FoundEntries::Arena& FoundEntries::Arena::operator=(Arena&& other) noexcept {
  if (this != &other) {
    std::free(data_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

FoundEntries::Arena::~Arena() {
  std::free(data_);
}

void FoundEntries::Arena::append(std::string_view bytes, char last) {
  const std::size_t needed = size_ + bytes.size() + 2;
  if (needed > capacity_) {
    const std::size_t capacity = std::max(needed, std::max<std::size_t>(capacity_ * 2, 256));
    char* grown = static_cast<char*>(std::realloc(data_, capacity));
    if (grown == nullptr) {
      throw std::bad_alloc();
    }
    data_ = grown;
    capacity_ = capacity;
  }
  std::memcpy(data_ + size_, bytes.data(), bytes.size());
  size_ += bytes.size();
  data_[size_++] = '\0';
  data_[size_++] = last;
}

void FoundEntries::clear() {
  arena_.clear();
  records_.clear();
  extras_.clear();
  unrecorded_ = 0;
}

std::vector<FoundEntry> FoundEntries::expanded() const {
  std::vector<FoundEntry> entries;
  entries.reserve(size());
  for (std::size_t i = 0; i < size(); ++i) {
    const EntryView entry = (*this)[i];
    entries.push_back({std::string(entry.name), entry.attribute, entry.size, entry.identity});
  }
  return entries;
}

}  // namespace vtq
