// Sending pace of the board's line, kept by a clock so it never drifts.
//   Pacer(bytes_per_second)   0: no pacing, everything may go at once
//   allowance(now, pending)   how many of the pending bytes may go out now
//   sent(n)                   n bytes went out
//   idle()                    nothing is left to send
//   next_due()                when the next byte may go (for the poll timeout)
//   wire_rate(baud)           bytes per second of 8N2 at baud (11 bits a byte)
// A line that has fallen idle starts afresh: idle time earns no burst.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

class Pacer {
 public:
  using Clock = std::chrono::steady_clock;
  explicit Pacer(double bytes_per_second = 0) : rate_(bytes_per_second) {}

  bool paced() const { return rate_ > 0; }
  std::size_t allowance(Clock::time_point now, std::size_t pending) {
    if (!paced()) return pending;
    if (pending == 0) return 0;
    if (idle_) {
      // Time the line stood idle earns no burst: the clock restarts with the first byte.
      idle_ = false;
      if (now > due()) {
        epoch_ = now;
        count_ = 0;
      }
    }
    double elapsed = std::chrono::duration<double>(now - epoch_).count();
    double may = elapsed * rate_ - static_cast<double>(count_) + 1.0;
    if (may < 1.0) return 0;
    auto n = static_cast<std::size_t>(may);
    return n < pending ? n : pending;
  }
  void sent(std::size_t n) { count_ += n; }
  void idle() { idle_ = true; }  // the queue ran empty
  Clock::time_point next_due() const { return due(); }

  static double wire_rate(int baud) { return baud > 0 ? baud / 11.0 : 0.0; }

 private:
  Clock::time_point due() const {
    return epoch_ + std::chrono::duration_cast<Clock::duration>(
                        std::chrono::duration<double>(static_cast<double>(count_) / rate_));
  }
  double rate_;
  Clock::time_point epoch_{};
  std::uint64_t count_ = 0;
  bool idle_ = true;
};
