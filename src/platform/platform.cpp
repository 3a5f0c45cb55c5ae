#include "platform/platform.h"

#include <algorithm>
#include <utility>

namespace vtq {
namespace {

unsigned char foldAscii(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

}  // namespace

bool Platform::findNext(FindRecord& record) {
  return takeNextEntry(record);
}

bool takeNextEntry(FindRecord& record) {
  if (record.pending.empty()) {
    record.entry = FoundEntry{};
    return false;
  }
  record.entry = std::move(record.pending.back());
  record.pending.pop_back();
  return true;
}

bool nameLess(std::string_view a, std::string_view b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    const unsigned char x = foldAscii(static_cast<unsigned char>(a[i]));
    const unsigned char y = foldAscii(static_cast<unsigned char>(b[i]));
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
  if (attribute & kDirectory) {
    return (mask & kDirectory) != 0;
  }
  return true;
}

bool startFind(std::vector<FoundEntry> entries, FindRecord& record) {
  // Sorted descending so that findNext can pop the next entry off the back.
  std::sort(entries.begin(), entries.end(),
            [](const FoundEntry& a, const FoundEntry& b) { return nameLess(b.name, a.name); });
  record.pending = std::move(entries);
  return takeNextEntry(record);
}

}  // namespace vtq
