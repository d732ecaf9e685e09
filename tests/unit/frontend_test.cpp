// The helpers the core builds on the front end: event pump pacing and the text appends.
#include "core/monitor/frontend.h"

#include <gtest/gtest.h>

#include <string>

#include "recording_frontend.h"

namespace {

// One pass for each full 22 ms, with a floor of one so that 0 ms still pumps once: 43 ms gives 1,
// 44 gives 2, and 1000 / 22 = 45.45 gives 45.
TEST(PumpEvents, PassesAreTheDurationOverTwentyTwoAndAtLeastOne) {
  struct Case {
    unsigned ms;
    int passes;
  };
  const Case cases[] = {{0, 1}, {1, 1}, {10, 1}, {21, 1}, {22, 1}, {43, 1}, {44, 2}, {100, 4}, {1000, 45}};
  RecordingFrontend rec;
  for (const Case& c : cases) {
    rec.clear();
    pump_events(c.ms);
    EXPECT_EQ(rec.pending_passes, c.passes) << c.ms << " ms";
  }
}

// The text must be handed on as data: taken as a printf format, its %d, %s and %n would use
// arguments that are not there.
TEST(TermAppend, BoardTextGoesWholeWithItsPercentSigns) {
  RecordingFrontend rec;
  const std::string text = "100%d %s %n\r\n# ";
  EXPECT_EQ(term_append(View::Terminal, text), static_cast<int>(text.size()));
  EXPECT_EQ(rec.views[View::Terminal], text);
}

TEST(TermAppend, MissingViewTakesNothingAndGivesZero) {
  RecordingFrontend rec;
  rec.missing_views.insert(View::Terminal);
  EXPECT_EQ(term_append(View::Terminal, "dropped"), 0);
  EXPECT_EQ(term_printf(View::Terminal, "%s", "dropped"), 0);
  // count() looks without touching the map, whereas [] would itself create the missing entry.
  EXPECT_EQ(rec.views.count(View::Terminal), 0u);
}

// The result is the number of characters kept, 199, not the 250 that snprintf would report.
TEST(TermPrintf, FormatsAndCutsAt199Characters) {
  RecordingFrontend rec;
  EXPECT_EQ(term_printf(View::Terminal, "%c", 'a'), 1);
  EXPECT_EQ(term_printf(View::Terminal, "%s", std::string(250, 'x').c_str()), 199);
  EXPECT_EQ(rec.views[View::Terminal], "a" + std::string(199, 'x'));
}

}  // namespace
