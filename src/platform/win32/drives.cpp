#include "platform/win32/drives.h"

#include <windows.h>

#include <utility>
#include <vector>

#include "dos/typed_name.h"
#include "dos/wildcard.h"
#include "platform/platform.h"
#include "platform/win32/console.h"
#include "platform/win32/listing.h"
#include "platform/win32/text.h"

namespace vtq::win32 {
namespace {

std::string joinDos(const std::string& directory, const std::string& name) {
  return directory == "\\" ? "\\" + name : directory + "\\" + name;
}

// What an entry found under one exact name is.
struct NamedEntry {
  std::string name;  // as stored
  DWORD attributes = 0;
  DWORD reparseTag = 0;
};

// The stored name of the subdirectory `name` of `parent`: the name as typed when there is one,
// else as upper-cased, else the first entry in vtq's order that equals it ignoring case (see
// typed_name.h), else whatever Windows itself finds under that name (an 8.3 short name, a case
// that differs beyond what vtq folds). Nothing
// when that is not a directory, when there is none, or when it is a link (isLink) and
// `followLinks` is false.
std::optional<std::string> findSubdirectory(const std::wstring& parent, std::string_view name,
                                            bool followLinks) {
  if (!isPlainName(name)) {
    return std::nullopt;
  }
  WIN32_FIND_DATAW data;
  HANDLE search = FindFirstFileExW(longForm(joinHost(parent, toUtf16(name))).c_str(),
                                   FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
  std::optional<NamedEntry> hostAnswer;
  if (search != INVALID_HANDLE_VALUE) {
    hostAnswer = NamedEntry{toUtf8(data.cFileName), data.dwFileAttributes, data.dwReserved0};
    FindClose(search);
  }
  std::optional<NamedEntry> chosen;
  if (hostAnswer && hostAnswer->name == name) {
    chosen = hostAnswer;
  } else {
    // A case-sensitive directory (Wine's view of a Linux one) may hold several of them.
    TypedNameChooser chooser(name);
    enumerate(parent, [&](const WIN32_FIND_DATAW& entry) {
      std::string stored = toUtf8(entry.cFileName);
      if (chooser.offer(stored)) {
        chosen = NamedEntry{std::move(stored), entry.dwFileAttributes, entry.dwReserved0};
      }
    });
    if (!chosen) {
      chosen = hostAnswer;
    }
  }
  if (!chosen || !(chosen->attributes & FILE_ATTRIBUTE_DIRECTORY) ||
      (!followLinks && isLink(chosen->attributes, chosen->reparseTag))) {
    return std::nullopt;
  }
  return chosen->name;
}

bool rootExists(char drive) {
  const wchar_t root[] = {static_cast<wchar_t>(drive), L':', L'\\', 0};
  return GetFileAttributesW(root) != INVALID_FILE_ATTRIBUTES;
}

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

std::wstring hostPath(char drive, std::string_view directory) {
  return std::wstring(1, static_cast<wchar_t>(drive)) + L':' + toUtf16(directory);
}

DriveTable::DriveTable() {
  directories_.fill("\\");
}

bool DriveTable::loadFromProcess() {
  const std::wstring text = processDirectory();
  const char drive = text.size() >= 2 && text[1] == L':' ? upperDrive(text[0]) : 0;
  if (drive == 0) {
    current_ = -1;
    return false;
  }
  current_ = drive - 'A';
  std::string directory = text.size() > 2 ? toUtf8(std::wstring_view(text).substr(2)) : "\\";
  if (directory.size() > 1 && directory.back() == '\\') {
    directory.pop_back();
  }
  // The process's text keeps the case it was typed with; the table keeps the stored case.
  directories_[current_] = resolveAbsolute(directory).value_or(directory);
  return true;
}

bool DriveTable::select(int drive) {
  if (drive < 0 || drive >= 26) {
    return false;
  }
  const wchar_t root[] = {static_cast<wchar_t>(L'A' + drive), L':', L'\\', 0};
  const UINT type = GetDriveTypeW(root);
  if (type == DRIVE_UNKNOWN || type == DRIVE_NO_ROOT_DIR) {
    return false;
  }
  current_ = drive;
  applyToProcess();
  return true;
}

bool DriveTable::changeDirectory(std::string_view path) {
  if (current_ < 0) {
    return false;
  }
  std::string& directory = directories_[current_];
  std::optional<std::string> target;
  if (path == "..") {
    if (directory == "\\") {
      return false;
    }
    const std::size_t cut = directory.rfind('\\');
    target = cut == 0 ? "\\" : directory.substr(0, cut);
  } else if (!path.empty() && path.front() == '\\') {
    target = resolveAbsolute(path);
  } else if (path == ".") {
    return true;
  } else if (auto name = findSubdirectory(currentHostPath(), path, false)) {
    target = joinDos(directory, *name);
  }
  if (!target) {
    return false;
  }
  directory = std::move(*target);
  // The walk reads directories by their whole path, so the process's own directory follows only
  // a start directory, rarely, and never the walk's every step; a command is run where it is
  // (applyToProcess). A process directory Windows refuses (a path too long for one) stops
  // nothing: runCommand refuses to run a command there.
  if (path.front() == '\\') {
    applyToProcess();
  }
  return true;
}

void DriveTable::enterStored(const std::string& name) {
  if (current_ >= 0) {
    directories_[current_] = joinDos(directories_[current_], name);
  }
}

std::wstring DriveTable::parentHostPath() const {
  if (current_ < 0 || directories_[current_] == "\\") {
    return {};
  }
  const std::string& directory = directories_[current_];
  const std::size_t cut = directory.rfind('\\');
  return hostPath(static_cast<char>('A' + current_),
                  cut == 0 ? std::string("\\") : directory.substr(0, cut));
}

std::optional<std::string> DriveTable::resolveAbsolute(std::string_view path) const {
  const char drive = static_cast<char>('A' + current_);
  if (!rootExists(drive)) {
    return std::nullopt;
  }
  std::string directory = "\\";
  std::size_t at = 0;
  while (at < path.size()) {
    std::size_t end = path.find('\\', at);
    if (end == std::string_view::npos) {
      end = path.size();
    }
    const std::string_view name = path.substr(at, end - at);
    at = end + 1;
    if (name.empty() || name == ".") {
      continue;
    }
    if (name == "..") {
      if (directory != "\\") {  // nothing reaches above a drive's root
        const std::size_t cut = directory.rfind('\\');
        directory = cut == 0 ? "\\" : directory.substr(0, cut);
      }
      continue;
    }
    auto stored = findSubdirectory(hostPath(drive, directory), name, true);
    if (!stored) {
      return std::nullopt;
    }
    directory = joinDos(directory, *stored);
  }
  return directory;
}

void DriveTable::saveLocation() {
  savedDrive_ = current_;
  savedDirectory_ = current_ >= 0 ? directories_[current_] : std::string();
}

bool DriveTable::restoreLocation() {
  if (savedDrive_ < 0) {
    return false;
  }
  // The remembered names are the stored ones, so the text is used as it is, never looked up
  // again name by name.
  const DWORD attributes = GetFileAttributesW(
      longForm(hostPath(static_cast<char>('A' + savedDrive_), savedDirectory_)).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY) ||
      !select(savedDrive_)) {
    return false;
  }
  directories_[current_] = savedDirectory_;
  applyToProcess();
  return true;
}

std::optional<std::string> DriveTable::current() const {
  if (current_ < 0) {
    return std::nullopt;
  }
  return std::string(1, static_cast<char>('A' + current_)) + ":" + directories_[current_];
}

std::wstring DriveTable::currentHostPath() const {
  if (current_ < 0) {
    return {};
  }
  return hostPath(static_cast<char>('A' + current_), directories_[current_]);
}

bool DriveTable::applyToProcess() const {
  return current_ >= 0 && SetCurrentDirectoryW(currentHostPath().c_str());
}

std::optional<EntryFailure> directoryFault(const std::wstring& host, const std::string& where) {
  const DWORD attributes = GetFileAttributesW(host.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    return EntryFailure{where, systemErrorText(error), entryFailureKind(error)};
  }
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return EntryFailure{where, systemErrorText(ERROR_DIRECTORY), EntryFailureKind::kTreeChanged};
  }
  if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    return std::nullopt;
  }
  // Only a search tells the kind of a reparse point. Rare, so asked only here.
  WIN32_FIND_DATAW data;
  HANDLE search =
      FindFirstFileExW(host.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
  DWORD tag = 0;
  if (search != INVALID_HANDLE_VALUE) {
    tag = data.dwReserved0;
    FindClose(search);
  }
  if (isLink(attributes, tag)) {
    return EntryFailure{where, "a link, which the walk does not follow",
                        EntryFailureKind::kTreeChanged};
  }
  return std::nullopt;
}

EntryFailure describeEntryFailure(const std::string& current, std::string_view path) {
  std::string where = !path.empty() && path.front() == '\\'
                          ? current.substr(0, 2) + std::string(path)
                          : current + (current.back() == '\\' ? "" : "\\") + std::string(path);
  const std::wstring host = toUtf16(where);
  // A short path may hold "." and "..", which the long form would take as names.
  const std::wstring asked = host.size() < MAX_PATH ? host : longForm(host);
  if (std::optional<EntryFailure> fault = directoryFault(asked, where)) {
    return std::move(*fault);
  }
  WIN32_FIND_DATAW data;
  HANDLE search = FindFirstFileExW(joinHost(asked, L"*").c_str(), FindExInfoBasic, &data,
                                   FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    return {std::move(where), systemErrorText(error), entryFailureKind(error)};
  }
  FindClose(search);
  return {std::move(where), "not a name Windows can open"};
}

}  // namespace vtq::win32
