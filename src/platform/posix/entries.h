// The attributes and sizes of directory entries on a POSIX host, computed only as far as a
// search needs them: a call to the host only for an entry that may be returned.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/platform.h"

namespace vtq {

// Tells the mount points of the kernel's pseudo file systems (proc, sysfs, devtmpfs, devpts,
// cgroup, debugfs and their kind), so that a walk passes them by as system folders.
class PseudoMounts {
 public:
  // True when the directory `name` of `parent`, whose device `device` differs from the
  // parent's (so it is a mount point), holds a kernel pseudo file system.
  bool holdsPseudoFileSystem(int parent, const char* name, dev_t device);

 private:
  void loadMountTable();
  bool askFileSystem(int parent, const char* name);

  std::unordered_map<dev_t, bool> known_;  // device -> is a pseudo file system
};

// True when the process's user owns the entry and its owner bits hold all of `bits`: the host
// grants them then, so there is no need to ask it (where a directory can be entered for lookups
// only, so that a refusal all the same only makes it read as empty).
bool ownerBitsGrant(const struct stat& status, mode_t bits);

// Host calls made while inspecting entries, so that tests can hold the search to its budget.
struct InspectionCounters {
  std::uint64_t lookups = 0;  // stat, access and statfs calls
};

// What inspecting an entry tells of it, as a listing for a walk returns it; its name is the
// listing's own.
struct EntryFacts {
  std::uint8_t attribute = 0;  // Attribute bits
  std::uint64_t size = 0;
  DirectoryIdentity identity;
};

// Inspects the entries of one directory at a time.
class EntryInspector {
 public:
  // The entry `name` of the directory open at `parent` (whose device is `parentDevice`), with
  // the entry type its listing gave, as a listing for a walk returns it: every directory (with
  // its attribute bits and identity) and every other entry when `matched` (its name matches one
  // of the walk's patterns), with its size. Nothing for an unmatched entry that is no
  // directory, or one gone since the listing. The host is asked only for what that needs: an
  // unmatched file costs nothing, nor does a hidden one (a leading "."), which is returned by
  // its entry type alone for the caller's rules to leave out.
  std::optional<EntryFacts> inspect(int parent, dev_t parentDevice, const char* name,
                                    unsigned char type, bool matched);

  const InspectionCounters& counters() const { return counters_; }

 private:
  std::optional<EntryFacts> inspectByStatus(int parent, dev_t parentDevice, const char* name,
                                            const struct stat& status, bool matched);
  EntryFacts inspectDirectory(int parent, dev_t parentDevice, const char* name,
                              const struct stat& status);
  std::optional<EntryFacts> inspectLink(int parent, const char* name);
  bool mayListAndEnter(int parent, const char* name, const struct stat& status);
  bool statAt(int parent, const char* name, bool follow, struct stat& status);

  PseudoMounts pseudoMounts_;
  InspectionCounters counters_;
};

// True when `name` matches one of `patterns`.
bool matchesAny(const std::vector<WildcardPattern>& patterns, std::string_view name);

}  // namespace vtq
