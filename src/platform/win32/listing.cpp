#include "platform/win32/listing.h"

#include <utility>

#include "dos/wildcard.h"

namespace vtq::win32 {

std::wstring longForm(const std::wstring& path) {
  return L"\\\\?\\" + path;
}

std::wstring joinHost(const std::wstring& directory, const std::wstring& name) {
  if (!directory.empty() && directory.back() == L'\\') {
    return directory + name;
  }
  return directory + L'\\' + name;
}

bool isPlainName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") {
    return false;
  }
  for (char c : name) {
    if (static_cast<unsigned char>(c) < 32 ||
        std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos) {
      return false;
    }
  }
  return true;
}

bool isLink(std::uint32_t attributes, std::uint32_t tag) {
  if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    return false;
  }
  return tag == 0 || tag == IO_REPARSE_TAG_SYMLINK || tag == IO_REPARSE_TAG_MOUNT_POINT;
}

EntryFailureKind entryFailureKind(std::uint32_t error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DIRECTORY:
      return EntryFailureKind::kTreeChanged;
    case ERROR_ACCESS_DENIED:
      return EntryFailureKind::kDenied;
    default:
      return EntryFailureKind::kFault;
  }
}

FoundEntries entriesForWalk(const std::vector<FoundEntry>& entries,
                            const std::vector<WildcardPattern>& patterns) {
  FoundEntries kept;
  for (const FoundEntry& entry : entries) {
    bool wanted = (entry.attribute & kDirectory) != 0;
    for (std::size_t i = 0; !wanted && i < patterns.size(); ++i) {
      wanted = patterns[i].matches(entry.name);
    }
    if (wanted) {
      kept.add(entry);
    }
  }
  return kept;
}

}  // namespace vtq::win32
