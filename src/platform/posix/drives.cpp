#include "platform/posix/drives.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

namespace vtq {
namespace {

struct FreeDeleter {
  void operator()(char* p) const { std::free(p); }
};

// The home directory: $HOME when set and not empty, else the password database's entry.
const char* homeDirectory() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && *home != '\0') {
    return home;
  }
  const passwd* entry = getpwuid(getuid());
  return entry != nullptr ? entry->pw_dir : nullptr;
}

// True when `root` holds `directory`: equal to it, or a prefix ending at a name boundary.
bool holds(std::string_view root, std::string_view directory) {
  if (directory.substr(0, root.size()) != root) {
    return false;
  }
  return directory.size() == root.size() || root.back() == '/' || directory[root.size()] == '/';
}

std::vector<std::string> namesBelow(std::string_view root, std::string_view directory) {
  std::vector<std::string> names;
  std::string_view rest = directory.substr(root.size());
  while (!rest.empty()) {
    const std::size_t slash = rest.find('/');
    const std::string_view name = rest.substr(0, slash);
    if (!name.empty()) {
      names.emplace_back(name);
    }
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
  }
  return names;
}

}  // namespace

std::string directoryRoot(const char* path) {
  if (path == nullptr || *path == '\0') {
    return {};
  }
  std::unique_ptr<char, FreeDeleter> resolved(realpath(path, nullptr));
  struct stat status;
  if (!resolved || stat(resolved.get(), &status) != 0 || !S_ISDIR(status.st_mode)) {
    return {};
  }
  return resolved.get();
}

DriveRoots driveRootsFromEnvironment() {
  DriveRoots roots;
  roots['C' - 'A'] = directoryRoot(homeDirectory());
  roots['Z' - 'A'] = directoryRoot("/");
  for (int drive = 0; drive < kDriveCount; ++drive) {
    std::string name = "VTQ_DRIVE_";
    name.push_back(static_cast<char>('A' + drive));
    if (const char* value = std::getenv(name.c_str())) {
      roots[drive] = directoryRoot(value);  // an empty value gives an empty root: no drive
    }
  }
  return roots;
}

std::optional<DrivePlace> locateInDrives(const DriveRoots& roots, std::string_view directory) {
  int best = -1;
  for (int drive = 0; drive < kDriveCount; ++drive) {
    const std::string& root = roots[drive];
    if (!root.empty() && holds(root, directory) && (best < 0 || root.size() > roots[best].size())) {
      best = drive;  // strictly longer only, so the lowest letter keeps a tie
    }
  }
  if (best < 0) {
    return std::nullopt;
  }
  return DrivePlace{best, namesBelow(roots[best], directory)};
}

std::optional<std::string> processDirectory() {
  std::string buffer(256, '\0');
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) {
      return std::nullopt;
    }
    buffer.resize(buffer.size() * 2);
  }
  buffer.resize(buffer.find('\0'));
  if (buffer.empty() || buffer.front() != '/') {
    return std::nullopt;  // "(unreachable)" and the like
  }
  return buffer;
}

}  // namespace vtq
