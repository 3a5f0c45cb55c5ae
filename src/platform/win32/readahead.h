// The Win32 host's read-ahead: a pool of threads that open and read the directories a walk is
// about to enter, in the walk's own order, so that the walk finds most of them read when it gets
// there. It decides nothing the walk would not: it opens what the walk will enter, as the walk
// opens it, and the walk takes each opening as if it had made it itself, so only the time changes.
#pragma once

#include <windows.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/platform.h"

namespace vtq::win32 {

class Win32Directory;

class ReadAhead {
 public:
  // Starts up to `readers` threads, which read nothing until schedule hands them directories. A
  // thread Windows cannot start is one reader fewer; with none the walk reads everything itself.
  explicit ReadAhead(int readers);

  // Stops the readers at once, waits for them, and lets go of what they opened.
  ~ReadAhead();

  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // Hands the readers the subdirectories the walk will enter (isEnteredByWalk) of the open
  // directory `directory`, from `entries`, the walk's own read of it: the first of them in find
  // order is opened first, through `directory`, which the readers hold until then.
  void schedule(std::shared_ptr<const Win32Directory> directory,
                const std::vector<FoundEntry>& entries);

  // The opening of the subdirectory at `path` (its parent's path and its name) a reader made:
  // the directory with its read, or the failure. Waits while one is at it. Nothing when no
  // reader has taken it up: the walk then opens it itself, and no reader will.
  std::optional<OpenedDirectory> take(const std::wstring& path);

  // The number of directories readers opened, for the tests.
  std::size_t readerReads() const;

  // How many readers a walk gets: VTQ_READ_AHEAD=N when set to a number (0: none, the plain
  // sequential walk), else one per processor, at most 2.
  static int readersForProcess();

 private:
  enum class State { kPending, kReading, kReady };

  struct Item {
    State state = State::kPending;
    OpenedDirectory opened;
  };

  // A subdirectory to open: its path, the key of its item, and its parent and name.
  struct Task {
    std::wstring path;
    std::shared_ptr<const Win32Directory> parent;
    std::string name;
  };

  // Adds the children; true when there were any.
  bool addChildren(const std::shared_ptr<const Win32Directory>& directory,
                   const std::vector<FoundEntry>& entries);
  void read();
  static DWORD WINAPI startReader(void* self);

  // Every wake-up costs a call to the wineserver under Wine, so each side is woken only when it
  // waits: the readers for directories to read, the walk for the opening it wants.
  mutable std::mutex lock_;
  std::condition_variable work_;
  std::condition_variable ready_;
  std::size_t idleReaders_ = 0;                   // readers waiting on work_
  bool walkWaits_ = false;                        // the walk waits on ready_
  std::vector<Task> waiting_;                     // to be read, the next one last
  std::unordered_map<std::wstring, Item> items_;  // every directory handed out and not yet taken
  std::size_t held_ = 0;  // items being read or read and not yet taken, within kHeldLimit
  std::size_t readerReads_ = 0;
  bool stopping_ = false;
  std::vector<HANDLE> readers_;
};

}  // namespace vtq::win32
