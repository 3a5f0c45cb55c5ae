#include "platform/posix/listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <array>

#ifdef __linux__
#include <sys/statfs.h>
#include <sys/syscall.h>
#endif

namespace vtq {
namespace {

// Large enough that a directory of 200,000 names takes a handful of reads.
constexpr std::size_t kBufferBytes = 1 << 20;

bool isDotOrDotDot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

#ifdef __linux__

// The layout of a record of getdents64: d_ino (8 bytes), d_off (8), d_reclen (2), d_type (1),
// then the name with its terminating zero.
constexpr std::size_t kRecordLengthAt = 16;
constexpr std::size_t kTypeAt = 18;
constexpr std::size_t kNameAt = 19;

// Room for the longest record (a name of 255 bytes), with some to spare.
constexpr long kLongestRecord = 512;

// The file systems whose reads fill the buffer unless the directory ends: there a batch with
// room left for another record was the last, and the read that would say so is saved.
constexpr std::array<unsigned long, 4> kFillingFileSystems = {
    0xEF53,      // ext2, ext3, ext4
    0x01021994,  // tmpfs
    0x58465342,  // xfs
    0x9123683E,  // btrfs
};

bool readAll(int fd, char* buffer, PosixListing& listing, bool shortBatchEnds) {
  for (;;) {
    const long got = syscall(SYS_getdents64, fd, buffer, kBufferBytes);
    if (got == 0) {
      return true;
    }
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    for (long at = 0; at < got;) {
      const char* record = buffer + at;
      unsigned short length;
      std::memcpy(&length, record + kRecordLengthAt, sizeof length);
      const char* name = record + kNameAt;
      if (!isDotOrDotDot(name)) {
        listing.add(name, static_cast<unsigned char>(record[kTypeAt]));
      }
      at += length;
    }
    if (shortBatchEnds && got + kLongestRecord < static_cast<long>(kBufferBytes)) {
      return true;
    }
  }
}

bool fillsBatches(int fd) {
  struct statfs info;
  if (fstatfs(fd, &info) != 0) {
    return false;
  }
  for (unsigned long type : kFillingFileSystems) {
    if (static_cast<unsigned long>(info.f_type) == type) {
      return true;
    }
  }
  return false;
}

#else

// Elsewhere the portable reader: the stream takes a duplicate so that `fd` stays open.
bool readAll(int fd, char*, PosixListing& listing, bool) {
  const int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) {
    return false;
  }
  DIR* stream = fdopendir(copy);
  if (stream == nullptr) {
    close(copy);
    return false;
  }
  rewinddir(stream);
  errno = 0;
  while (const dirent* entry = readdir(stream)) {
    if (!isDotOrDotDot(entry->d_name)) {
      listing.add(entry->d_name, entry->d_type);
    }
  }
  const bool complete = errno == 0;
  closedir(stream);
  return complete;
}

bool fillsBatches(int) {
  return false;
}

#endif

}  // namespace

DirectoryReader::DirectoryReader() : buffer_(new std::uint64_t[kBufferBytes / 8]) {}

DirectoryReader::~DirectoryReader() = default;

bool DirectoryReader::fillsEveryBatch(int fd, dev_t device) {
  if (device == 0) {
    return false;
  }
  auto known = fillingDevices_.find(device);
  if (known == fillingDevices_.end()) {
    known = fillingDevices_.emplace(device, fillsBatches(fd)).first;
  }
  return known->second;
}

bool DirectoryReader::read(int fd, bool rewind, PosixListing& listing, dev_t device) {
  listing.clear();
  if (rewind && lseek(fd, 0, SEEK_SET) != 0) {
    return false;
  }
  if (!readAll(fd, reinterpret_cast<char*>(buffer_.get()), listing, fillsEveryBatch(fd, device))) {
    listing.clear();
    return false;
  }
  listing.finish();
  return true;
}

}  // namespace vtq
