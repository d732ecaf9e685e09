// The screen and the keyboard, the same for every window and dialog.
//   keep_on_screen(w)          the whole window stays on its monitor as it grows while it is
//                              filled (GTK clamps a centred window only where it first puts it)
//   escape_presses(w, button)  Escape in w does what a click on button (its Close or Cancel) does
//   default_button(w, button)  Return presses button wherever the focus does not take Return itself
// GTK code only: included by the window files of this directory.
#pragma once

#include <gtkmm.h>

#include <algorithm>
#include <memory>
#include <utility>

// Moves w so that its frame lies inside the work area of its monitor (its top-left corner
// first, for a window larger than the area).
inline void fit_on_monitor(Gtk::Window& w) {
  auto gdk_window = w.get_window();
  if (!gdk_window) return;
  auto monitor = w.get_display()->get_monitor_at_window(gdk_window);
  if (!monitor) return;
  Gdk::Rectangle area, frame;
  monitor->get_workarea(area);
  gdk_window->get_frame_extents(frame);
  const int x = std::max(area.get_x(), std::min(frame.get_x(), area.get_x() + area.get_width() - frame.get_width()));
  const int y = std::max(area.get_y(), std::min(frame.get_y(), area.get_y() + area.get_height() - frame.get_height()));
  if (x != frame.get_x() || y != frame.get_y()) w.move(x, y);
}

// Only a change of size moves the window: where the user drags it is the user's business.
inline void keep_on_screen(Gtk::Window& w) {
  auto size = std::make_shared<std::pair<int, int>>(0, 0);
  w.signal_configure_event().connect(
      [&w, size](GdkEventConfigure* e) {
        if (size->first == e->width && size->second == e->height) return false;
        *size = {e->width, e->height};
        fit_on_monitor(w);
        return false;
      },
      false);
}

inline void escape_presses(Gtk::Window& w, Gtk::Button& button) {
  w.signal_key_press_event().connect(
      [&button](GdkEventKey* e) {
        constexpr auto mods = GDK_SHIFT_MASK | GDK_CONTROL_MASK | GDK_MOD1_MASK;
        if (e->keyval != GDK_KEY_Escape || (e->state & mods) != 0) return false;
        button.clicked();
        return true;
      },
      false);
}

inline void default_button(Gtk::Window& w, Gtk::Button& button) {
  button.set_can_default(true);
  w.set_default(button);
}
