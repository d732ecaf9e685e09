// The user's hands on the terminal, for the window tests: keys and clicks as the display sends
// them, delivered through the toolkit's event path (accelerators first, then the focus).
//   show_and_focus_terminal(w)   the main window on the screen, the terminal's view focused
//   press(w, keyval, state)      a key press and its release to window w
//   type_keys(w, text)           one press for each character of text (ASCII)
//   click(widget, button, x, y)  a button press and release at (x, y) of the widget's window
//   menu_item(menu, label)       the item of a menu with that label (mnemonic included), or nullptr
#pragma once

#include <gdk/gdk.h>
#include <gtkmm.h>

#include <string>

#include "gui/main_window.h"
#include "gui_support.h"
#include "key_press.h"

inline bool show_and_focus_terminal(Gtk::Window& w) {
  w.show();
  if (!iterate_until([&] { return w.get_mapped() && term_view() != nullptr && term_view()->get_mapped(); }))
    return false;
  term_view()->grab_focus();
  iterate_until([] { return !gtk_events_pending(); });
  return w.get_focus() == term_view();
}

inline void press(Gtk::Window& w, guint keyval, GdkModifierType state = static_cast<GdkModifierType>(0)) {
  press_key(w, keyval, state);
}

inline void type_keys(Gtk::Window& w, const std::string& text) {
  for (char c : text) press(w, gdk_unicode_to_keyval(static_cast<unsigned char>(c)));
}

inline void click(Gtk::TextView& view, guint button, double x = 10, double y = 10) {
  for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
    auto window = view.get_window(Gtk::TEXT_WINDOW_TEXT);
    if (!window) return;
    GdkEvent* ev = gdk_event_new(type);
    ev->button.window = GDK_WINDOW(g_object_ref(window->gobj()));
    ev->button.send_event = TRUE;
    ev->button.time = GDK_CURRENT_TIME;
    ev->button.x = x;
    ev->button.y = y;
    ev->button.button = button;
    if (type == GDK_BUTTON_RELEASE) {
      const guint masks[] = {GDK_BUTTON1_MASK, GDK_BUTTON2_MASK, GDK_BUTTON3_MASK};
      ev->button.state = button >= 1 && button <= 3 ? masks[button - 1] : 0;
    }
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(view.get_display()->gobj()));
    gdk_event_set_device(ev, pointer);
    int ox = 0, oy = 0;
    window->get_origin(ox, oy);
    ev->button.x_root = ox + x;
    ev->button.y_root = oy + y;
    gtk_main_do_event(ev);
    gdk_event_free(ev);
  }
  iterate_until([] { return !gtk_events_pending(); });
}

inline Gtk::MenuItem* menu_item(Gtk::Menu& menu, const std::string& label) {
  for (Gtk::Widget* child : menu.get_children())
    if (auto* item = dynamic_cast<Gtk::MenuItem*>(child); item && item->get_label() == label) return item;
  return nullptr;
}
