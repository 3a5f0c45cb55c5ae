#include "platform/win32/listing.h"

#include <algorithm>
#include <utility>

#include "dos/wildcard.h"
#include "platform/win32/drives.h"
#include "platform/win32/text.h"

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

std::optional<DirectoryIdentity> directoryIdentity(const std::wstring& host) {
  HANDLE directory =
      CreateFileW(longForm(host).c_str(), FILE_READ_ATTRIBUTES,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (directory == INVALID_HANDLE_VALUE) {
    return std::nullopt;
  }
  BY_HANDLE_FILE_INFORMATION information;
  const bool known = GetFileInformationByHandle(directory, &information) &&
                     (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
  CloseHandle(directory);
  if (!known) {
    return std::nullopt;
  }
  return DirectoryIdentity{
      information.dwVolumeSerialNumber,
      (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow};
}

Listing readListing(const std::wstring& directory) {
  Listing listing;
  listing.error = enumerate(directory, [&](const WIN32_FIND_DATAW& data) {
    std::string name = toUtf8(data.cFileName);
    // Wine shows Linux names as they are, backslashes and "?" included.
    if (!isPlainName(name)) {
      return;
    }
    const std::uint8_t attribute = dosAttribute(data.dwFileAttributes, data.dwReserved0);
    const std::uint64_t size =
        (attribute & kDirectory)
            ? 0
            : (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    listing.entries.push_back({std::move(name), attribute, size});
  });
  sortAsPending(listing.entries);
  return listing;
}

bool findInListing(const Listing& listing, std::string_view pattern, std::uint8_t mask,
                   FindRecord& record) {
  const WildcardPattern wildcard(pattern);
  record.pending.clear();
  record.taken = 0;
  for (const FoundEntry& entry : listing.entries) {
    if (attributePassesMask(entry.attribute, mask) && wildcard.matches(entry.name)) {
      record.pending.push_back(entry);
    }
  }
  return takeNextEntry(record);
}

std::vector<std::string> subdirectoryNames(const Listing& listing) {
  std::vector<std::string> names;
  for (const FoundEntry& entry : listing.entries) {
    if (entry.attribute & kDirectory) {
      names.push_back(entry.name);
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace vtq::win32
