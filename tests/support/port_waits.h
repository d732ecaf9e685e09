// Waits of the tests that hold the loader's port.
//   wait_waiting(n)      until n bytes wait on the loader's side of the session's port (five seconds at most)
//   elapsed_ms(since)    milliseconds since a steady_clock time point
#pragma once

#include <sys/ioctl.h>

#include <chrono>
#include <thread>

#include "core/app_state.h"
#include "core_reset.h"
#include "core/session.h"

inline bool wait_waiting(int n, int timeout_ms = 5000) {
  const int fd = session().descriptor();
  if (fd < 0) return false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    int waiting = 0;
    if (ioctl(fd, FIONREAD, &waiting) == 0 && waiting >= n) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

inline long elapsed_ms(std::chrono::steady_clock::time_point since) {
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since)
          .count());
}
