// The limit probe of the benchmark: an unordered parallel walk that reads every directory and
// stats the regular files whose names end in ".txt" (ASCII case ignored), and does nothing
// else: no order, no output per file, no attributes. Hidden entries are passed by, as vtq and the
// benchmark's find do. What it takes is about what the machine needs to read the tree on that
// many threads, so vtq's time over it is what vtq's own order and hand-over cost. With
// "--stat-directories" it also stats every subdirectory it reads, as vtq must to know a
// directory's attributes before it enters it: the part of vtq's time over the plain probe that
// is not order and hand-over.
//
// usage: limit-probe DIR [THREADS] [--stat-directories]   prints "COUNT BYTES"
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr std::size_t kBufferBytes = 1 << 20;

struct Work {
  std::mutex mutex;
  std::condition_variable more;
  std::vector<std::string> directories;  // paths not yet read (descriptors would run out)
  std::size_t busy = 0;                  // threads reading one now
  std::atomic<std::uint64_t> count{0};
  std::atomic<std::uint64_t> bytes{0};
  bool statDirectories = false;
};

bool endsInTxt(const char* name, std::size_t length) {
  if (length < 4 || name[length - 4] != '.') {
    return false;
  }
  const char* ext = name + length - 3;
  return (ext[0] | 0x20) == 't' && (ext[1] | 0x20) == 'x' && (ext[2] | 0x20) == 't';
}

// Reads the directory at `path`: its subdirectories are handed back, its matches stat'ed.
void readDirectory(const std::string& path, bool statDirectories, char* buffer,
                   std::vector<std::string>& found, std::uint64_t& count, std::uint64_t& bytes) {
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    return;
  }
  for (;;) {
    const long got = syscall(SYS_getdents64, fd, buffer, kBufferBytes);
    if (got <= 0) {
      break;
    }
    for (long at = 0; at < got;) {
      const dirent64* entry = reinterpret_cast<const dirent64*>(buffer + at);
      at += entry->d_reclen;
      const char* name = entry->d_name;
      if (name[0] == '.') {
        continue;  // hidden, and "." and ".."
      }
      unsigned char type = entry->d_type;
      struct stat status;
      if (type == DT_UNKNOWN) {
        if (fstatat(fd, name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
          continue;
        }
        type = S_ISDIR(status.st_mode) ? DT_DIR : S_ISREG(status.st_mode) ? DT_REG : DT_LNK;
      }
      if (type == DT_DIR) {
        // Stat'ed above already when the directory did not tell the type.
        if (statDirectories && entry->d_type != DT_UNKNOWN &&
            fstatat(fd, name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
          continue;
        }
        found.push_back(path + "/" + name);
      } else if (type == DT_REG && endsInTxt(name, std::strlen(name)) &&
                 fstatat(fd, name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(status.st_mode)) {
        ++count;
        bytes += static_cast<std::uint64_t>(status.st_size);
      }
    }
  }
  close(fd);
}

void runThread(Work& work) {
  std::vector<char> buffer(kBufferBytes);
  std::vector<std::string> found;
  std::uint64_t count = 0;
  std::uint64_t bytes = 0;
  std::unique_lock<std::mutex> lock(work.mutex);
  for (;;) {
    while (work.directories.empty() && work.busy > 0) {
      work.more.wait(lock);
    }
    if (work.directories.empty()) {
      break;  // nothing left and no one reading: done
    }
    const std::string path = std::move(work.directories.back());
    work.directories.pop_back();
    ++work.busy;
    lock.unlock();
    readDirectory(path, work.statDirectories, buffer.data(), found, count, bytes);
    lock.lock();
    --work.busy;
    for (std::string& directory : found) {
      work.directories.push_back(std::move(directory));
    }
    found.clear();
    work.more.notify_all();
  }
  work.count += count;
  work.bytes += bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: limit-probe DIR [THREADS] [--stat-directories]\n");
    return 2;
  }
  const int threads = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1;
  Work work;
  work.directories.push_back(argv[1]);
  work.statDirectories = argc > 3 && std::strcmp(argv[3], "--stat-directories") == 0;
  std::vector<std::thread> pool;
  for (int i = 0; i < threads; ++i) {
    pool.emplace_back([&work] { runThread(work); });
  }
  for (std::thread& thread : pool) {
    thread.join();
  }
  std::printf("%llu %llu\n", static_cast<unsigned long long>(work.count.load()),
              static_cast<unsigned long long>(work.bytes.load()));
  return 0;
}
