#include "platform/posix/entries.h"

#include "platform/posix/directories.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#ifdef __linux__
#include <sys/statfs.h>
#include <sys/sysmacros.h>

#include <fstream>
#include <sstream>
#endif
#if defined(__APPLE__) || defined(__FreeBSD__)
#include <sys/mount.h>
#include <sys/param.h>
#endif

namespace vtq {
namespace {

// Kernel pseudo file systems, by the type names the mount table uses.
constexpr std::array<std::string_view, 24> kPseudoTypes = {
    "proc",      "sysfs",      "devtmpfs",   "devpts",      "cgroup", "cgroup2",
    "debugfs",   "tracefs",    "securityfs", "pstore",      "bpf",    "configfs",
    "fusectl",   "mqueue",     "hugetlbfs",  "binfmt_misc", "autofs", "efivarfs",
    "selinuxfs", "rpc_pipefs", "nsfs",       "nfsd",        "devfs",  "fdescfs"};

bool isPseudoType(std::string_view type) {
  for (std::string_view pseudo : kPseudoTypes) {
    if (type == pseudo) {
      return true;
    }
  }
  return false;
}

std::uint8_t readOnlyBit(const struct stat& status) {
  return (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ? kReadOnly : 0;
}

EntryFacts ordinaryFile(const struct stat& status) {
  return {readOnlyBit(status), static_cast<std::uint64_t>(status.st_size), {}};
}

#ifdef __linux__
// The superblock magic numbers of the same file systems, for when the mount table cannot be
// read. devtmpfs cannot be told from tmpfs this way.
constexpr std::array<unsigned long, 19> kPseudoMagic = {
    0x9fa0,     0x62656572, 0x1cd1,     0x27e0eb,   0x63677270, 0x64626720, 0x74726163,
    0x73636673, 0x6165676c, 0xcafe4a11, 0x62656570, 0x65735543, 0x19800202, 0x958458f6,
    0x42494e4d, 0x0187,     0xde5e81e4, 0xf97cff8c, 0x6e736673};
#endif

}  // namespace

bool ownerBitsGrant(const struct stat& status, mode_t bits) {
#ifdef O_PATH
  // The host answers for the real user; one that differs from the effective user is asked.
  static const uid_t user = getuid() == geteuid() ? getuid() : static_cast<uid_t>(-1);
  return status.st_uid == user && (status.st_mode & bits) == bits;
#else
  (void)status;
  (void)bits;
  return false;  // no lookup-only entry to fall back on
#endif
}

bool PseudoMounts::holdsPseudoFileSystem(int parent, const char* name, dev_t device) {
  auto it = known_.find(device);
  if (it == known_.end()) {
    loadMountTable();  // a mount made since the table was read
    it = known_.find(device);
  }
  if (it == known_.end()) {
    it = known_.emplace(device, askFileSystem(parent, name)).first;
  }
  return it->second;
}

#ifdef __linux__

// /proc/self/mountinfo names each mount's device ("major:minor", the third field) and its file
// system type (the field after the lone "-").
void PseudoMounts::loadMountTable() {
  std::ifstream table("/proc/self/mountinfo");
  std::string line;
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string field;
    std::string deviceText;
    for (int i = 0; i < 3 && fields >> field; ++i) {
      deviceText = field;
    }
    while (fields >> field && field != "-") {
    }
    std::string type;
    unsigned major = 0;
    unsigned minor = 0;
    if (fields >> type && std::sscanf(deviceText.c_str(), "%u:%u", &major, &minor) == 2) {
      known_[makedev(major, minor)] = isPseudoType(type);
    }
  }
}

bool PseudoMounts::askFileSystem(int parent, const char* name) {
  const int fd = openat(parent, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  struct statfs info;
  const bool known = fstatfs(fd, &info) == 0;
  close(fd);
  if (!known) {
    return false;
  }
  for (unsigned long magic : kPseudoMagic) {
    if (static_cast<unsigned long>(info.f_type) == magic) {
      return true;
    }
  }
  return false;
}

#elif defined(__APPLE__) || defined(__FreeBSD__)

void PseudoMounts::loadMountTable() {}

bool PseudoMounts::askFileSystem(int parent, const char* name) {
  const int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  struct statfs info;
  const bool known = fstatfs(fd, &info) == 0;
  close(fd);
  return known && isPseudoType(info.f_fstypename);
}

#else

void PseudoMounts::loadMountTable() {}

bool PseudoMounts::askFileSystem(int, const char*) {
  return false;
}

#endif

bool EntryInspector::statAt(int parent, const char* name, bool follow, struct stat& status) {
  ++counters_.lookups;
  return fstatat(parent, name, &status, follow ? 0 : AT_SYMLINK_NOFOLLOW) == 0;
}

std::optional<EntryFacts> EntryInspector::inspect(int parent, dev_t parentDevice, const char* name,
                                                  unsigned char type, bool matched) {
  if (isHiddenName(name)) {
    // Never returned by a search, so its entry type says all that is needed of it.
    switch (type) {
      case DT_DIR:
        return EntryFacts{static_cast<std::uint8_t>(kDirectory | kHidden), 0, {}};
      case DT_UNKNOWN:
        break;
      default:
        return matched ? std::optional<EntryFacts>(EntryFacts{kHidden, 0, {}}) : std::nullopt;
    }
    struct stat status;
    if (!statAt(parent, name, false, status) || (!S_ISDIR(status.st_mode) && !matched)) {
      return std::nullopt;
    }
    return EntryFacts{
        static_cast<std::uint8_t>(kHidden | (S_ISDIR(status.st_mode) ? kDirectory : 0)), 0, {}};
  }
  switch (type) {
    case DT_DIR:
    case DT_UNKNOWN:
      break;
    case DT_REG:
      if (!matched) {
        return std::nullopt;
      }
      break;
    case DT_LNK:
      return matched ? inspectLink(parent, name) : std::nullopt;
    default:
      // Devices, pipes, sockets: system, and nothing to ask of them.
      return matched ? std::optional<EntryFacts>(EntryFacts{kSystem, 0, {}}) : std::nullopt;
  }
  struct stat status;
  if (!statAt(parent, name, false, status)) {
    return std::nullopt;  // gone since the listing
  }
  return inspectByStatus(parent, parentDevice, name, status, matched);
}

std::optional<EntryFacts> EntryInspector::inspectByStatus(int parent, dev_t parentDevice,
                                                          const char* name,
                                                          const struct stat& status, bool matched) {
  if (S_ISDIR(status.st_mode)) {
    return inspectDirectory(parent, parentDevice, name, status);
  }
  if (!matched) {
    return std::nullopt;
  }
  if (S_ISREG(status.st_mode)) {
    return ordinaryFile(status);
  }
  if (S_ISLNK(status.st_mode)) {
    return inspectLink(parent, name);
  }
  return EntryFacts{kSystem, 0, {}};
}

EntryFacts EntryInspector::inspectDirectory(int parent, dev_t parentDevice, const char* name,
                                            const struct stat& status) {
  const DirectoryIdentity identity{static_cast<std::uint64_t>(status.st_dev),
                                   static_cast<std::uint64_t>(status.st_ino)};
  bool system = false;
  if (status.st_dev != parentDevice) {
    ++counters_.lookups;
    system = pseudoMounts_.holdsPseudoFileSystem(parent, name, status.st_dev);
  }
  // One that may not be listed or entered is system as well: the walk passes it by.
  system = system || !mayListAndEnter(parent, name, status);
  // A directory's write bits say whether names may be added to it, not whether the files in it
  // may be changed, and a tree without them (a module cache, a store of packages, a mounted
  // image) is searched like any other: a directory is never read-only, as on Windows.
  const std::uint8_t attribute = static_cast<std::uint8_t>(kDirectory | (system ? kSystem : 0));
  return EntryFacts{attribute, 0, identity};
}

// The owner's own mode bits decide for the owner, so the host is asked only about directories of
// others. Should something refuse the owner all the same (a security module, a file server's own
// rules), the directory is entered for lookups only and reads as empty: nothing in it is shown,
// as when it is passed by.
bool EntryInspector::mayListAndEnter(int parent, const char* name, const struct stat& status) {
  if (ownerBitsGrant(status, S_IRUSR | S_IXUSR)) {
    return true;
  }
  ++counters_.lookups;
  return faccessat(parent, name, R_OK | X_OK, 0) == 0;
}

// A link is never followed into: a link to a regular file stands for that file; any other
// (to a directory, a device, or nowhere) is a system entry.
std::optional<EntryFacts> EntryInspector::inspectLink(int parent, const char* name) {
  struct stat target;
  if (!statAt(parent, name, true, target)) {
    return EntryFacts{kSystem, 0, {}};
  }
  if (!S_ISREG(target.st_mode)) {
    return EntryFacts{
        static_cast<std::uint8_t>(kSystem | (S_ISDIR(target.st_mode) ? kDirectory : 0)), 0, {}};
  }
  return ordinaryFile(target);
}

bool matchesAny(const std::vector<WildcardPattern>& patterns, std::string_view name) {
  for (const WildcardPattern& pattern : patterns) {
    if (pattern.matches(name)) {
      return true;
    }
  }
  return false;
}

}  // namespace vtq
