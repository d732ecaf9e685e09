// A key as the keyboard sends it, for the window tests.
//   press_key(w, keyval, state)  a key press (and its release) to the window w, with the modifiers
//                         of state held, delivered through the toolkit's event path (accelerators
//                         first, then whatever has the focus there), as a key typed by the user
#pragma once

#include <gdk/gdk.h>
#include <gtkmm.h>

inline void press_key(Gtk::Window& w, guint keyval, GdkModifierType state = static_cast<GdkModifierType>(0)) {
  for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
    if (!w.get_window()) return;  // the key closed it
    GdkEvent* ev = gdk_event_new(type);
    ev->key.window = GDK_WINDOW(g_object_ref(w.get_window()->gobj()));
    ev->key.send_event = TRUE;
    ev->key.time = GDK_CURRENT_TIME;
    ev->key.keyval = keyval;
    ev->key.state = state;
    GdkKeymapKey* keys = nullptr;
    gint n = 0;
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(w.get_display()->gobj()), keyval, &keys, &n) &&
        n > 0)
      ev->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
    g_free(keys);
    gdk_event_set_device(ev, gdk_seat_get_keyboard(gdk_display_get_default_seat(w.get_display()->gobj())));
    gtk_main_do_event(ev);
    gdk_event_free(ev);
  }
}
