#include "platform/win32/directory.h"

#include <winternl.h>

#include <memory>
#include <utility>

#include "platform/win32/console.h"
#include "platform/win32/drives.h"
#include "platform/win32/listing.h"
#include "platform/win32/text.h"

namespace vtq::win32 {
namespace {

// What one call into the file system returns at most: 64 KiB, the most a network share gives.
constexpr DWORD kReadBytes = 64 * 1024;

// A directory's file index as a listing or the handle tells it; 0 (unknown) where the file
// system has none that fits in 64 bits.
std::uint64_t knownIndex(std::uint64_t index) {
  return index == ~std::uint64_t{0} ? 0 : index;
}

// Takes the entry `info` of a directory read into `read`.
void takeEntry(const FILE_ID_BOTH_DIR_INFO& info, std::uint64_t volume, DirectoryRead& read) {
  const std::wstring_view name(info.FileName, info.FileNameLength / sizeof(wchar_t));
  const std::uint64_t index = knownIndex(static_cast<std::uint64_t>(info.FileId.QuadPart));
  if (name == L".") {
    read.self = {index == 0 ? 0 : volume, index};
    return;
  }
  if (name == L"..") {
    return;
  }
  std::string utf8 = toUtf8(name);
  // Wine shows Linux names as they are, backslashes and "?" included.
  if (!isPlainName(utf8)) {
    return;
  }
  // For a reparse point the field of the extended attributes' size holds its tag.
  const DWORD tag = (info.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? info.EaSize : 0;
  FoundEntry entry{std::move(utf8), dosAttribute(info.FileAttributes, tag), 0, {}};
  if (entry.attribute & kDirectory) {
    entry.identity = {index == 0 ? 0 : volume, index};
  } else {
    entry.size = static_cast<std::uint64_t>(info.EndOfFile.QuadPart);
  }
  read.entries.push_back(std::move(entry));
}

OpenedDirectory failed(const std::wstring& path, std::string reason, EntryFailureKind kind) {
  return {nullptr, {}, EntryFailure{toUtf8(path), std::move(reason), kind}};
}

OpenedDirectory failed(const std::wstring& path, DWORD error) {
  return failed(path, systemErrorText(error), entryFailureKind(error));
}

}  // namespace

// Opens `name` of the open directory `parent`: the NT call starts from a directory handle, where
// CreateFileW takes only a path, and takes the name as it is, trailing dots and blanks included.
// INVALID_HANDLE_VALUE, with the Windows error set, when it fails.
HANDLE openChildHandle(HANDLE parent, std::wstring_view name, bool followLinks) {
  UNICODE_STRING text;
  text.Buffer = const_cast<wchar_t*>(name.data());
  text.Length = text.MaximumLength = static_cast<USHORT>(name.size() * sizeof(wchar_t));
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &text, 0, parent, nullptr);
  IO_STATUS_BLOCK status;
  HANDLE handle = nullptr;
  const NTSTATUS result = NtCreateFile(
      &handle, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE, &attributes, &status,
      nullptr, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_OPEN,
      FILE_DIRECTORY_FILE | FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_FOR_BACKUP_INTENT |
          (followLinks ? 0 : FILE_OPEN_REPARSE_POINT),
      nullptr, 0);
  if (result < 0) {
    SetLastError(RtlNtStatusToDosError(result));
    return INVALID_HANDLE_VALUE;
  }
  return handle;
}

HANDLE openDirectoryHandle(const std::wstring& path, DWORD flags) {
  // Shared for everything: other processes stay free to rename and remove what the walk holds.
  // Windows asks for the attributes right before it tells a handle's attributes or identity
  // (Wine does not).
  return CreateFileW(longForm(path).c_str(),
                     FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr);
}

DirectoryRead readDirectory(HANDLE handle, std::uint64_t volume) {
  DirectoryRead read;
  // Entries are aligned to 8 bytes within the buffer, which the file system fills.
  const auto buffer = std::make_unique_for_overwrite<std::uint64_t[]>(kReadBytes / 8);
  FILE_INFO_BY_HANDLE_CLASS kind = FileIdBothDirectoryRestartInfo;
  for (bool first = true;; first = false) {
    if (!GetFileInformationByHandleEx(handle, kind, buffer.get(), kReadBytes)) {
      const DWORD error = GetLastError();
      // A file system that lists no "." and ".." finds nothing at all in an empty directory.
      if (error == ERROR_NO_MORE_FILES || (first && error == ERROR_FILE_NOT_FOUND)) {
        break;
      }
      read.entries.clear();
      if (error != ERROR_ACCESS_DENIED) {
        read.error = error;
      }
      break;
    }
    kind = FileIdBothDirectoryInfo;
    const char* at = reinterpret_cast<const char*>(buffer.get());
    for (;;) {
      const auto& info = *reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(at);
      takeEntry(info, volume, read);
      if (info.NextEntryOffset == 0) {
        break;
      }
      at += info.NextEntryOffset;
    }
  }
  return read;
}

Win32Directory::Win32Directory(HANDLE handle, std::wstring path, DirectoryIdentity identity,
                               std::optional<DirectoryRead> read)
    : handle_(handle), path_(std::move(path)), identity_(identity), read_(std::move(read)) {}

Win32Directory::~Win32Directory() {
  CloseHandle(handle_);
}

DirectoryRead Win32Directory::takeRead() const {
  if (read_) {
    DirectoryRead read = std::move(*read_);
    read_.reset();
    return read;
  }
  return readDirectory(handle_, identity_.volume);
}

const std::vector<FoundEntry>& Win32Directory::heldEntries() const {
  static const std::vector<FoundEntry> kNone;
  return read_ ? read_->entries : kNone;
}

OpenedDirectory openDirectory(const Win32Directory& parent, std::string_view name, LinkRule links) {
  const std::wstring wide = toUtf16(name);
  const std::wstring path = joinHost(parent.path(), wide);
  const std::uint64_t volume = parent.identity().volume;
  const bool followed = links == LinkRule::kFollowed;
  HANDLE handle = openChildHandle(parent.handle(), wide, followed);
  if (handle == INVALID_HANDLE_VALUE) {
    return failed(path, GetLastError());
  }
  FILE_ATTRIBUTE_TAG_INFO what;
  if (!GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &what, sizeof what)) {
    const DWORD error = GetLastError();
    CloseHandle(handle);
    return failed(path, error);
  }
  if (!(what.FileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    CloseHandle(handle);
    return failed(path, ERROR_DIRECTORY);
  }
  if (!followed && (what.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    CloseHandle(handle);
    if (isLink(what.FileAttributes, what.ReparseTag)) {
      return failed(path, "a link, which the walk does not follow", EntryFailureKind::kTreeChanged);
    }
    // A cloud placeholder or the like: opened through its file system filter, as what it is.
    handle = openChildHandle(parent.handle(), wide, true);
    if (handle == INVALID_HANDLE_VALUE) {
      return failed(path, GetLastError());
    }
  }
  DirectoryRead read = readDirectory(handle, volume);
  if (read.error != 0) {
    CloseHandle(handle);
    return failed(path, read.error);
  }
  DirectoryIdentity identity = read.self;
  if (!identity.known()) {
    const std::optional<DirectoryIdentity> asked = identityOfHandle(handle);
    identity = {volume, asked ? knownIndex(asked->file) : 0};
  }
  return {std::make_shared<Win32Directory>(handle, path, identity, std::move(read)), identity,
          std::nullopt};
}

bool sameDirectory(const DirectoryIdentity& found, const DirectoryIdentity& expected) {
  return found.file == expected.file;
}

OpenedDirectory expectIdentity(OpenedDirectory opened, const DirectoryIdentity& expected,
                               const std::wstring& path) {
  if (opened.directory == nullptr || !expected.known() || !opened.identity.known() ||
      sameDirectory(opened.identity, expected)) {
    return opened;
  }
  return failed(path, std::string(isLinkAt(path) ? kLinkReason : kReplacedReason),
                EntryFailureKind::kTreeChanged);
}

bool isCurrentDirectory(const Win32Directory& directory) {
  HANDLE current = CreateFileW(L".", FILE_READ_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (current == INVALID_HANDLE_VALUE) {
    return false;
  }
  const std::optional<DirectoryIdentity> found = identityOfHandle(current);
  CloseHandle(current);
  const std::optional<DirectoryIdentity> held = identityOfHandle(directory.handle());
  return found && held && *found == *held;
}

bool isLinkAt(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(longForm(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    return false;
  }
  // Only a search tells the kind of a reparse point by its path.
  WIN32_FIND_DATAW data;
  HANDLE search = FindFirstFileExW(longForm(path).c_str(), FindExInfoBasic, &data,
                                   FindExSearchNameMatch, nullptr, 0);
  DWORD tag = 0;
  if (search != INVALID_HANDLE_VALUE) {
    tag = data.dwReserved0;
    FindClose(search);
  }
  return isLink(attributes, tag);
}

}  // namespace vtq::win32
