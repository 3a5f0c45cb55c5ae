// Reading a whole directory at once: names and entry types, without any per-entry metadata.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dos/find.h"

namespace vtq {

// The entries of one directory ("." and ".." left out), kept as a compact listing whose
// attributes are still the entry types the directory reports (DT_* values of <dirent.h>;
// DT_UNKNOWN where the file system does not tell) until the entries are inspected in place.
class PosixListing {
 public:
  FoundEntries& entries() { return entries_; }
  const FoundEntries& entries() const { return entries_; }
  // The type of entry `index` as the directory reported it.
  unsigned char type(std::size_t index) const { return entries_[index].attribute; }

  void clear() { entries_.clear(); }
  void add(std::string_view name, unsigned char type) { entries_.addName(name, type); }
  // Makes the entries' records once every name is read.
  void finish() { entries_.recordNames(); }

 private:
  FoundEntries entries_;
};

// Reads directories into listings, reusing one large buffer for the host's batched reads.
class DirectoryReader {
 public:
  DirectoryReader();
  ~DirectoryReader();
  DirectoryReader(const DirectoryReader&) = delete;
  DirectoryReader& operator=(const DirectoryReader&) = delete;

  // Replaces `listing` with every entry of the directory open at `fd`, which lies on `device`
  // (0 when unknown). `rewind` when the fd has been read before. False (listing empty) when the
  // directory cannot be read.
  bool read(int fd, bool rewind, PosixListing& listing, dev_t device = 0);

 private:
  bool fillsEveryBatch(int fd, dev_t device);

  std::unique_ptr<std::uint64_t[]> buffer_;  // 8-byte aligned, as the records are
  std::unordered_map<dev_t, bool> fillingDevices_;
};

}  // namespace vtq
