/*
 * Checks the version and usage screens against stored texts, and the window title with and without
 * the offline mark. The last test changes shared application state, so it calls reset_core()
 * before and after.
 */
#include "core/banner.h"
#include "core_reset.h"

#include <gtest/gtest.h>

#include "core/app_state.h"
#include "screens.h"

namespace {

TEST(Banner, Screens) {
  EXPECT_EQ(version_screen_text(), VERSION_SCREEN);
  EXPECT_EQ(usage_screen_text(), USAGE_SCREEN);
}

TEST(Banner, WindowTitle) {
  EXPECT_EQ(window_title_text(false), "Trelliq Loader Utility V1.3 Jan 19 2007   ");
  EXPECT_EQ(window_title_text(true), "Trelliq Loader Utility V1.3 Jan 19 2007  - offline   ");
}

TEST(Banner, AppTitleIsBuiltOnceFromTheOfflineOption) {
  reset_core();
  go_offline();
  EXPECT_EQ(app_title_text(), window_title_text(true));
  app().offline = 0;  // offline never changes after start-up; the title keeps what it was built with
  // A title built afresh here would lack "- offline".
  EXPECT_EQ(app_title_text(), window_title_text(true));
  EXPECT_EQ(app().title_text, window_title_text(true));
  reset_core();
}

}  // namespace
