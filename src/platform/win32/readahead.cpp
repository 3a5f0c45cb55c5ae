#include "platform/win32/readahead.h"

#include <algorithm>
#include <cstdlib>
#include <thread>
#include <utility>

#include "platform/win32/directory.h"
#include "platform/win32/listing.h"
#include "platform/win32/text.h"

namespace vtq::win32 {
namespace {

// The openings a pool holds before the walk takes them: readers that ran that far ahead wait, so
// that a walk that goes slowly (a person reading its pages) holds few handles and little memory.
constexpr std::size_t kHeldLimit = 256;

// Under Wine, where this was measured, two readers took a byte count of 2,000 directories from
// 0.75 s to 0.53 s, and three or more were slower again: its directory reads wait on each other.
constexpr int kMostReaders = 2;

}  // namespace

ReadAhead::ReadAhead(int readers) {
  for (int i = 0; i < readers; ++i) {
    HANDLE thread = CreateThread(nullptr, 0, &ReadAhead::startReader, this, 0, nullptr);
    if (thread == nullptr) {
      break;
    }
    readers_.push_back(thread);
  }
}

DWORD WINAPI ReadAhead::startReader(void* self) {
  static_cast<ReadAhead*>(self)->read();
  return 0;
}

ReadAhead::~ReadAhead() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    stopping_ = true;
  }
  work_.notify_all();
  for (HANDLE reader : readers_) {
    WaitForSingleObject(reader, INFINITE);
    CloseHandle(reader);
  }
}

void ReadAhead::schedule(std::shared_ptr<const Win32Directory> directory,
                         const std::vector<FoundEntry>& entries) {
  bool wake = false;
  {
    std::lock_guard<std::mutex> guard(lock_);
    wake = addChildren(directory, entries) && idleReaders_ > 0;
  }
  if (wake) {
    work_.notify_all();
  }
}

// Called with lock_ held. The children are pushed last in find order first, so that the first
// is on top: the readers go depth first, as the walk does.
bool ReadAhead::addChildren(const std::shared_ptr<const Win32Directory>& directory,
                            const std::vector<FoundEntry>& entries) {
  std::vector<const FoundEntry*> entered;
  for (const FoundEntry& entry : entries) {
    if (isEnteredByWalk(entry)) {
      entered.push_back(&entry);
    }
  }
  std::sort(entered.begin(), entered.end(),
            [](const FoundEntry* a, const FoundEntry* b) { return nameLess(b->name, a->name); });
  for (const FoundEntry* entry : entered) {
    std::wstring child = joinHost(directory->path(), toUtf16(entry->name));
    if (items_.emplace(child, Item{}).second) {
      waiting_.push_back({std::move(child), directory, entry->name});
    }
  }
  return !entered.empty();
}

std::optional<OpenedDirectory> ReadAhead::take(const std::wstring& path) {
  std::unique_lock<std::mutex> guard(lock_);
  auto item = items_.find(path);
  if (item == items_.end()) {
    return std::nullopt;
  }
  if (item->second.state == State::kPending) {
    items_.erase(item);  // a reader that finds it waiting passes it by
    return std::nullopt;
  }
  // A reader may add items meanwhile, which moves none but may rehash the table.
  Item& wanted = item->second;
  walkWaits_ = true;
  ready_.wait(guard, [&] { return wanted.state == State::kReady; });
  walkWaits_ = false;
  OpenedDirectory opened = std::move(wanted.opened);
  items_.erase(path);
  const bool wake = held_-- == kHeldLimit && idleReaders_ > 0;
  guard.unlock();
  if (wake) {
    work_.notify_all();
  }
  return opened;
}

std::size_t ReadAhead::readerReads() const {
  std::lock_guard<std::mutex> guard(lock_);
  return readerReads_;
}

void ReadAhead::read() {
  std::unique_lock<std::mutex> guard(lock_);
  for (;;) {
    ++idleReaders_;
    work_.wait(guard, [&] { return stopping_ || (!waiting_.empty() && held_ < kHeldLimit); });
    --idleReaders_;
    if (stopping_) {
      return;
    }
    Task task = std::move(waiting_.back());
    waiting_.pop_back();
    auto item = items_.find(task.path);
    if (item == items_.end() || item->second.state != State::kPending) {
      continue;  // the walk took it over
    }
    item->second.state = State::kReading;
    ++held_;
    guard.unlock();
    // As the walk opens a subdirectory its listing showed.
    OpenedDirectory opened = openDirectory(*task.parent, task.name, LinkRule::kNotFollowed);
    task.parent.reset();  // its last holder may be this task: its handle is closed unlocked
    guard.lock();
    ++readerReads_;
    if (opened.directory != nullptr) {
      auto directory = std::static_pointer_cast<Win32Directory>(opened.directory);
      directory->markReadAhead();
      if (addChildren(directory, directory->heldEntries()) && idleReaders_ > 0) {
        work_.notify_all();
      }
    }
    const std::wstring& path = task.path;
    // Only the walk takes an item being read, and it waits for it: the item is still there.
    item = items_.find(path);
    item->second.opened = std::move(opened);
    item->second.state = State::kReady;
    if (walkWaits_) {
      ready_.notify_one();
    }
  }
}

int ReadAhead::readersForProcess() {
  const char* setting = std::getenv("VTQ_READ_AHEAD");
  if (setting != nullptr && *setting >= '0' && *setting <= '9') {
    char* end = nullptr;
    const long readers = std::strtol(setting, &end, 10);
    if (*end == '\0' && readers <= 64) {
      return static_cast<int>(readers);
    }
  }
  const unsigned processors = std::thread::hardware_concurrency();
  return processors == 0 ? 1
                         : static_cast<int>(processors < kMostReaders ? processors : kMostReaders);
}

}  // namespace vtq::win32
