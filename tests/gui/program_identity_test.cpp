// The program's identity as the window manager reads it from a window: the class that the
// desktop entry's StartupWMClass names, and the icon, on every window (the about box and the
// dialogs are windows like any other).
#include <gdk/gdk.h>
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <string>
#include <vector>

#include "gui/program_identity.h"
#include "gui_support.h"

namespace {

// The property of a realized window, as its bytes (X11 data of format 32 comes as longs).
std::vector<unsigned char> window_property(Gtk::Window& w, const char* name, int* format) {
  guchar* data = nullptr;
  GdkAtom type;
  gint length = 0;
  std::vector<unsigned char> bytes;
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  if (gdk_property_get(w.get_window()->gobj(), gdk_atom_intern(name, FALSE), GDK_NONE, 0, 1 << 20,
                       FALSE, &type, format, &length, &data)) {
    bytes.assign(data, data + length);
    g_free(data);
  }
  G_GNUC_END_IGNORE_DEPRECATIONS
  return bytes;
}

TEST(ProgramIdentity, EveryWindowCarriesTheClassAndTheIcon) {
  ASSERT_TRUE(gui_display_ready()) << "no display";
  set_program_identity();
  set_program_icons();
  EXPECT_STREQ(g_get_prgname(), TRELLIQ_APP_ID);

  auto defaults = Gtk::Window::get_default_icon_list();
  ASSERT_EQ(defaults.size(), PROGRAM_ICON_SIZES.size());
  for (std::size_t i = 0; i < defaults.size(); ++i) {
    EXPECT_EQ(defaults[i]->get_width(), PROGRAM_ICON_SIZES[i]);
    EXPECT_EQ(defaults[i]->get_height(), PROGRAM_ICON_SIZES[i]);
  }

  Gtk::Window w;
  w.set_title("identity");
  w.show();
  ASSERT_TRUE(iterate_until([&] { return w.get_window() && w.get_window()->is_viewable(); }));

  // WM_CLASS: the instance name and the class, each ending in a null byte.
  int format = 0;
  const auto wm_class = window_property(w, "WM_CLASS", &format);
  const std::string id = TRELLIQ_APP_ID;
  EXPECT_EQ(std::string(wm_class.begin(), wm_class.end()), id + '\0' + id + '\0');

  // _NET_WM_ICON: width, height and the pixels of each size, one after the other.
  const auto icon = window_property(w, "_NET_WM_ICON", &format);
  ASSERT_EQ(format, 32);
  const auto* words = reinterpret_cast<const long*>(icon.data());
  const std::size_t count = icon.size() / sizeof(long);
  std::vector<int> sizes;
  for (std::size_t at = 0; at + 1 < count;) {
    const long width = words[at], height = words[at + 1];
    EXPECT_EQ(width, height);
    sizes.push_back(static_cast<int>(width));
    at += 2 + static_cast<std::size_t>(width * height);
  }
  EXPECT_EQ(sizes, std::vector<int>(PROGRAM_ICON_SIZES.begin(), PROGRAM_ICON_SIZES.end()));
  w.hide();
}

}  // namespace
