// The Win32 host's read-ahead: a pool of threads that read the directories a walk is about to
// enter, in the walk's own order, so that the walk finds most of them read when it gets there.
// It decides nothing the walk would not: it reads what the walk will enter, and the walk takes
// each read as if it had made it itself, so only the time changes.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/win32/listing.h"

namespace vtq::win32 {

// True when the walk enters the entry `entry` of a directory it reads: a plain directory
// (attribute exactly kDirectory), as the walk's plan says.
bool walkEnters(const FoundEntry& entry);

class ReadAhead {
 public:
  // Starts up to `readers` threads, which read nothing until schedule hands them directories. A
  // thread Windows cannot start is one reader fewer; with none the walk reads everything itself.
  explicit ReadAhead(int readers);

  // Stops the readers at once and waits for them.
  ~ReadAhead();

  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // Hands the readers the subdirectories of `directory` (host form) the walk will enter, from
  // `listing`, the walk's own read of it: the first of them is read first.
  void schedule(const std::wstring& directory, const Listing& listing);

  // The read of `directory` a reader made, waiting while one is at it. Nothing when no reader
  // has taken it up: the walk then reads it itself, and no reader will.
  std::optional<Listing> take(const std::wstring& directory);

  // The number of directories readers read, for the tests.
  std::size_t readerReads() const;

  // How many readers a walk gets: VTQ_READ_AHEAD=N when set to a number (0: none, the plain
  // sequential walk), else one per processor, at most 2.
  static int readersForProcess();

 private:
  enum class State { kPending, kReading, kReady };

  struct Item {
    State state = State::kPending;
    Listing listing;
  };

  void addChildren(const std::wstring& directory, const Listing& listing);
  void read();
  static DWORD WINAPI startReader(void* self);

  mutable std::mutex lock_;
  std::condition_variable changed_;
  std::vector<std::wstring> waiting_;             // to be read, the next one last
  std::unordered_map<std::wstring, Item> items_;  // every directory handed out and not yet taken
  std::size_t held_ = 0;  // items being read or read and not yet taken, within kHeldLimit
  std::size_t readerReads_ = 0;
  bool stopping_ = false;
  std::vector<HANDLE> readers_;
};

}  // namespace vtq::win32
