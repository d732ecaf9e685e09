// The pacer's arithmetic on a simulated clock (the real pace is measured by bench/sim_pace).
#include <gtest/gtest.h>

#include "board_log.h"
#include "pacer.h"

namespace {

using Clock = Pacer::Clock;
using namespace std::chrono_literals;

TEST(SimPaceTest, KeepsTheWireRateWhateverTheWakeUps) {
  const double rate = Pacer::wire_rate(38400);
  EXPECT_NEAR(rate, 3490.9, 0.05);
  // Wake-ups every 1 ms, sometimes late by up to 3 ms: the clock, not the sleeps, sets the pace.
  const Clock::duration steps[] = {1ms, 1ms, 4ms, 1ms, 2ms, 1ms, 1500us};
  Pacer p(rate);
  Clock::time_point t = Clock::now();
  Clock::time_point start = t;
  std::size_t sent = 0;
  for (int i = 0; t - start < 10s; ++i) {
    std::size_t n = p.allowance(t, 1'000'000);
    p.sent(n);
    sent += n;
    t += steps[i % std::size(steps)];
  }
  EXPECT_NEAR(static_cast<double>(sent), rate * 10.0, 5.0);
}

TEST(SimPaceTest, IdleTimeEarnsNoBurst) {
  Pacer p(Pacer::wire_rate(38400));
  Clock::time_point t = Clock::now();
  EXPECT_EQ(p.allowance(t, 100), 1u);
  p.sent(1);
  p.idle();
  EXPECT_EQ(p.allowance(t + 5s, 100), 1u) << "after five idle seconds the line starts afresh";
  p.sent(1);
  EXPECT_EQ(p.allowance(t + 5s, 100), 0u);
  EXPECT_EQ(p.allowance(t + 5s + 1ms, 100), 3u);  // bytes due at 0.29, 0.57 and 0.86 ms
}

TEST(SimPaceTest, UnpacedSendsEverything) {
  Pacer p(0);
  EXPECT_EQ(p.allowance(Clock::now(), 12345), 12345u);
}

TEST(SimPaceTest, LogEscapesBytesAsText) {
  struct Case {
    std::string bytes;
    const char* text;
  };
  const Case cases[] = {
      {"md 4000 10\n", "md 4000 10\\n"},
      {"\r\n# ", "\\r\\n# "},
      {std::string("\x03\x00\xff", 3), "\\x03\\x00\\xff"},
      {"a\"b\\c\td", "a\\\"b\\\\c\\td"},
  };
  for (const Case& c : cases) EXPECT_EQ(escape(c.bytes), c.text);
}

}  // namespace
