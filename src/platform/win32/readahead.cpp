#include "platform/win32/readahead.h"

#include <cstdlib>
#include <thread>
#include <utility>

#include "platform/win32/text.h"

namespace vtq::win32 {
namespace {

// The reads a pool holds before the walk takes them: readers that ran that far ahead wait, so
// that a walk that goes slowly (a person reading its pages) holds little memory.
constexpr std::size_t kHeldLimit = 256;

// Under Wine, where this was measured, two readers took a byte count of 2,000 directories from
// 0.75 s to 0.53 s, and three or more were slower again: its directory reads wait on each other.
constexpr int kMostReaders = 2;

}  // namespace

bool walkEnters(const FoundEntry& entry) {
  return entry.attribute == kDirectory;
}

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
  changed_.notify_all();
  for (HANDLE reader : readers_) {
    WaitForSingleObject(reader, INFINITE);
    CloseHandle(reader);
  }
}

void ReadAhead::schedule(const std::wstring& directory, const Listing& listing) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    addChildren(directory, listing);
  }
  changed_.notify_all();
}

// Called with lock_ held. The entries are in pending order, the first in find order last, so
// pushing them in turn leaves the first on top: the readers go depth first, as the walk does.
void ReadAhead::addChildren(const std::wstring& directory, const Listing& listing) {
  for (const FoundEntry& entry : listing.entries) {
    if (!walkEnters(entry)) {
      continue;
    }
    std::wstring child = joinHost(directory, toUtf16(entry.name));
    if (items_.emplace(child, Item{}).second) {
      waiting_.push_back(std::move(child));
    }
  }
}

std::optional<Listing> ReadAhead::take(const std::wstring& directory) {
  std::unique_lock<std::mutex> guard(lock_);
  auto item = items_.find(directory);
  if (item == items_.end()) {
    return std::nullopt;
  }
  if (item->second.state == State::kPending) {
    items_.erase(item);  // a reader that finds it waiting passes it by
    return std::nullopt;
  }
  // A reader may add items meanwhile, which moves none but may rehash the table.
  Item& wanted = item->second;
  changed_.wait(guard, [&] { return wanted.state == State::kReady; });
  Listing listing = std::move(wanted.listing);
  items_.erase(directory);
  --held_;
  guard.unlock();
  changed_.notify_all();
  return listing;
}

std::size_t ReadAhead::readerReads() const {
  std::lock_guard<std::mutex> guard(lock_);
  return readerReads_;
}

void ReadAhead::read() {
  std::unique_lock<std::mutex> guard(lock_);
  for (;;) {
    changed_.wait(guard, [&] { return stopping_ || (!waiting_.empty() && held_ < kHeldLimit); });
    if (stopping_) {
      return;
    }
    const std::wstring directory = std::move(waiting_.back());
    waiting_.pop_back();
    auto item = items_.find(directory);
    if (item == items_.end() || item->second.state != State::kPending) {
      continue;  // the walk took it over
    }
    item->second.state = State::kReading;
    ++held_;
    guard.unlock();
    Listing listing = readListing(directory);
    guard.lock();
    ++readerReads_;
    // Only the walk takes an item being read, and it waits for it: the item is still there.
    addChildren(directory, listing);
    item = items_.find(directory);
    item->second.listing = std::move(listing);
    item->second.state = State::kReady;
    changed_.notify_all();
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
