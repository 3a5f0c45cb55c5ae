// Running out of memory anywhere ends the run the way a list that cannot grow does: what was
// written so far, the list's message, status 1. Never an abort, whichever allocation failed.
#pragma once

#include <new>
#include <string_view>

namespace vtq {

// Writes the out-of-memory message where the run's output goes, after what is buffered there.
using OutOfMemoryWriter = void (*)(std::string_view message);

// While it lives, an allocation that fails anywhere in the process (any operator new, nothrow
// included) ends the process: `writer` gets the list's node message and the process exits at once
// with `status`, without running destructors, which other threads may still be using. It happens
// once: a thread that runs out while another is ending waits for the end, and if the ending
// itself runs out the process exits without the message. A reserve of memory is given back just
// before the message, so that writing it has room.
class OutOfMemoryExit {
 public:
  OutOfMemoryExit(OutOfMemoryWriter writer, int status);
  // Puts the previous handler back and frees the reserve.
  ~OutOfMemoryExit();
  OutOfMemoryExit(const OutOfMemoryExit&) = delete;
  OutOfMemoryExit& operator=(const OutOfMemoryExit&) = delete;

 private:
  std::new_handler previous_;
};

// While it lives, an allocation that fails on this thread throws std::bad_alloc instead of ending
// the process: for a thread whose work the run can go on without (it must catch the exception).
class AllocationFailureThrows {
 public:
  AllocationFailureThrows();
  ~AllocationFailureThrows();
  AllocationFailureThrows(const AllocationFailureThrows&) = delete;
  AllocationFailureThrows& operator=(const AllocationFailureThrows&) = delete;

 private:
  bool previous_;
};

}  // namespace vtq
