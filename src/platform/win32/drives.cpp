#include "platform/win32/drives.h"

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "dos/typed_name.h"
#include "platform/win32/console.h"
#include "platform/win32/directory.h"
#include "platform/win32/listing.h"
#include "platform/win32/text.h"

namespace vtq::win32 {
namespace {

std::wstring processDirectory() {
  const DWORD needed = GetCurrentDirectoryW(0, nullptr);
  if (needed == 0) {
    return {};
  }
  std::wstring text(needed, L'\0');
  const DWORD length = GetCurrentDirectoryW(needed, text.data());
  text.resize(length < needed ? length : 0);
  if (text.rfind(L"\\\\?\\", 0) == 0 && text.size() >= 6 && text[5] == L':') {
    text.erase(0, 4);
  }
  return text;
}

char upperDrive(wchar_t letter) {
  if (letter >= L'a' && letter <= L'z') {
    return static_cast<char>(letter - L'a' + 'A');
  }
  if (letter >= L'A' && letter <= L'Z') {
    return static_cast<char>(letter);
  }
  return 0;
}

// The names of the path `text` after its drive ("C:\a\b" gives "a" and "b").
std::vector<std::string> namesOf(std::wstring_view text) {
  std::vector<std::string> names;
  std::size_t at = 2;
  while (at < text.size()) {
    std::size_t end = text.find(L'\\', at);
    if (end == std::wstring_view::npos) {
      end = text.size();
    }
    if (end > at) {
      names.push_back(toUtf8(text.substr(at, end - at)));
    }
    at = end + 1;
  }
  return names;
}

// The stored name of the subdirectory of `directory` that `typed` stands for; `typed` itself when
// none answers it.
std::string storedSubdirectory(const HostDirectory* directory, const std::string& typed) {
  if (directory == nullptr) {
    return typed;
  }
  TypedNameChooser chooser(typed);
  for (const FoundEntry& entry :
       static_cast<const Win32Directory*>(directory)->takeRead().entries) {
    if (entry.attribute & kDirectory) {
      chooser.offer(entry.name);
    }
  }
  return chooser.found() ? chooser.best() : typed;
}

}  // namespace

std::uint8_t dosAttribute(std::uint32_t hostAttributes, std::uint32_t reparseTag) {
  std::uint8_t bits = static_cast<std::uint8_t>(hostAttributes & 0xFF & ~FILE_ATTRIBUTE_NORMAL);
  if (hostAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    bits &= static_cast<std::uint8_t>(~(kReadOnly | kArchive));
  }
  if (isLink(hostAttributes, reparseTag)) {
    bits |= kSystem;
  }
  return bits;
}

OpenedDirectory openDriveRoot(int drive) {
  const char letter = static_cast<char>('A' + (drive >= 0 && drive < 26 ? drive : 0));
  const std::wstring root = {static_cast<wchar_t>(letter), L':', L'\\'};
  const auto failure = [&](DWORD error, EntryFailureKind kind) {
    return OpenedDirectory{
        nullptr, {}, EntryFailure{std::string(1, letter) + ":\\", systemErrorText(error), kind}};
  };
  const UINT type = drive >= 0 && drive < 26 ? GetDriveTypeW(root.c_str()) : DRIVE_UNKNOWN;
  if (type == DRIVE_UNKNOWN || type == DRIVE_NO_ROOT_DIR) {
    return failure(ERROR_INVALID_DRIVE, EntryFailureKind::kNoDrive);
  }
  HANDLE handle = openDirectoryHandle(root, 0);
  if (handle == INVALID_HANDLE_VALUE) {
    return failure(GetLastError(), EntryFailureKind::kFault);
  }
  // Asked once per root: under Wine the volume's serial number costs a call to another process.
  const DirectoryIdentity identity = identityOfHandle(handle).value_or(DirectoryIdentity{});
  return {std::make_shared<Win32Directory>(handle, root, identity, std::nullopt), identity,
          std::nullopt};
}

std::optional<DirectoryIdentity> identityOfHandle(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION information;
  if (!GetFileInformationByHandle(handle, &information)) {
    return std::nullopt;
  }
  return DirectoryIdentity{
      information.dwVolumeSerialNumber,
      (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow};
}

OpenedDirectory openProcessDirectory() {
  const std::wstring path = processDirectory();
  HANDLE handle = path.empty() ? INVALID_HANDLE_VALUE : openDirectoryHandle(path, 0);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = path.empty() ? ERROR_PATH_NOT_FOUND : GetLastError();
    return {
        nullptr, {}, EntryFailure{toUtf8(path), systemErrorText(error), EntryFailureKind::kFault}};
  }
  const DirectoryIdentity identity = identityOfHandle(handle).value_or(DirectoryIdentity{});
  return {std::make_shared<Win32Directory>(handle, path, identity, std::nullopt), identity,
          std::nullopt};
}

std::optional<EntryFailure> makeCurrent(const Win32Directory& directory) {
  const auto failure = [&](std::string reason) {
    return EntryFailure{toUtf8(directory.path()), std::move(reason), EntryFailureKind::kFault};
  };
  if (!SetCurrentDirectoryW(directory.path().c_str())) {
    return failure(systemErrorText(GetLastError()));
  }
  // The path is asked only once; what it led to is then checked through the process's own
  // current directory, so that nothing is resolved again after the check.
  if (!isCurrentDirectory(directory)) {
    return failure(std::string(kReplacedReason));
  }
  return std::nullopt;
}

std::optional<HostLocation> processLocation() {
  const std::wstring text = processDirectory();
  const char drive = text.size() >= 2 && text[1] == L':' ? upperDrive(text[0]) : 0;
  if (drive == 0) {
    return std::nullopt;
  }
  HostLocation location{drive - 'A', {}, {}};
  OpenedDirectory at = openDriveRoot(location.drive);
  std::wstring path = std::wstring(1, static_cast<wchar_t>(drive)) + L":\\";
  for (const std::string& typed : namesOf(text)) {
    const std::string stored = storedSubdirectory(at.directory.get(), typed);
    path = joinHost(path, toUtf16(stored));
    location.names.push_back(stored);
    location.throughLink.push_back(isLinkAt(path));
    at = at.directory ? openDirectory(static_cast<const Win32Directory&>(*at.directory), stored,
                                      LinkRule::kFollowed)
                      : OpenedDirectory{};
  }
  return location;
}

}  // namespace vtq::win32
