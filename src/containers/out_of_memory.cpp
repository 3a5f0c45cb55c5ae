#include "containers/out_of_memory.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "containers/owning_list.h"

namespace vtq {
namespace {

// Enough for the host to write one short message (a wide-character copy, a buffer).
constexpr std::size_t kReserveBytes = 64 * 1024;

OutOfMemoryWriter gWriter = nullptr;
int gStatus = 1;
char* gReserve = nullptr;
std::atomic<std::thread::id> gEndingThread{};  // the thread ending the process, once one is
thread_local bool tThrows = false;

[[noreturn]] void waitForTheEnd() {
  for (;;) {
    std::this_thread::sleep_for(std::chrono::hours(1));
  }
}

void onAllocationFailure() {
  if (tThrows) {
    throw std::bad_alloc();
  }
  std::thread::id nobody;
  const std::thread::id self = std::this_thread::get_id();
  if (!gEndingThread.compare_exchange_strong(nobody, self)) {
    if (nobody == self) {
      std::_Exit(gStatus);  // the ending itself ran out: nothing more can be said
    }
    waitForTheEnd();  // another thread is ending the process
  }
  delete[] gReserve;
  gReserve = nullptr;
  if (gWriter != nullptr) {
    gWriter(kErrorCreatingNode);
  }
  std::_Exit(gStatus);
}

}  // namespace

OutOfMemoryExit::OutOfMemoryExit(OutOfMemoryWriter writer, int status) {
  gWriter = writer;
  gStatus = status;
  tThrows = false;  // touched once here, so that no thread-local storage is made while ending
  if (gReserve == nullptr) {
    gReserve = new (std::nothrow) char[kReserveBytes];
  }
  previous_ = std::set_new_handler(onAllocationFailure);
}

OutOfMemoryExit::~OutOfMemoryExit() {
  std::set_new_handler(previous_);
  delete[] gReserve;
  gReserve = nullptr;
  gWriter = nullptr;
}

AllocationFailureThrows::AllocationFailureThrows() : previous_(tThrows) {
  tThrows = true;
}

AllocationFailureThrows::~AllocationFailureThrows() {
  tThrows = previous_;
}

}  // namespace vtq
