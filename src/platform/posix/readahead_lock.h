// How the read-ahead's parts take their locks: each is held only for a few steps, and a thread
// put to sleep on one costs far more than the wait, so a taker spins a little first.
#pragma once

#include <mutex>

namespace vtq {

inline void relaxProcessor() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

// Takes the lock of `lock` (made with std::defer_lock), spinning a little before it sleeps.
inline void acquire(std::unique_lock<std::mutex>& lock) {
  constexpr int kSpinsBeforeSleep = 200;
  for (int i = 0; i < kSpinsBeforeSleep; ++i) {
    if (lock.try_lock()) {
      return;
    }
    relaxProcessor();
  }
  lock.lock();
}

// A lock of `mutex`, taken as acquire does.
inline std::unique_lock<std::mutex> lockBriefly(std::mutex& mutex) {
  std::unique_lock<std::mutex> lock(mutex, std::defer_lock);
  acquire(lock);
  return lock;
}

}  // namespace vtq
