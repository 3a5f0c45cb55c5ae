// Reading a whole directory at once: names and entry types, without any per-entry metadata.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vtq {

// The entries of one directory ("." and ".." left out), names packed into one buffer so that a
// directory of hundreds of thousands of names costs a few allocations.
class PosixListing {
 public:
  // One entry: where its name lies in the buffer and its type as the directory reports it
  // (a DT_* value of <dirent.h>; DT_UNKNOWN where the file system does not tell).
  struct Item {
    std::uint32_t offset;
    std::uint32_t length;
    unsigned char type;
  };

  const std::vector<Item>& items() const { return items_; }
  // The name of `item`, followed by a terminating zero so it can be passed to the host.
  const char* name(const Item& item) const { return names_.data() + item.offset; }
  std::string_view view(const Item& item) const { return {name(item), item.length}; }

  void clear();
  void add(std::string_view name, unsigned char type);

 private:
  std::string names_;
  std::vector<Item> items_;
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
