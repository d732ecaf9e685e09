// How every window and dialog of the front end lives and goes.
//   WindowSlot<T>                          owns the one open T, a class derived from Gtk::Window
//     open(args...)                        a new T(slot, args...), built and shown (one still open is
//                                          closed first); the window keeps its slot to close itself
//     get(), ->, bool                      the open T, or nullptr / false
//     close()                              empty at once, the window hidden at once; the T is freed
//                                          once the signal that closed it has returned
//     close(t)                             the same, when t is the open one: a window closes itself so
//   place_on_parent(w, parent)             transient for parent, centred on it, whole on the screen
//   frame_toplevel(w, title, parent, slot) the inspectors' border and w's title, placed on parent;
//                                          the window manager's close request closes w
// A nested main loop (a message box) frees what was closed: a handler whose operation may run one
// touches no member after it, unless its window refuses to close meanwhile (the save dialog).
// The Gui (gui/gui.h) holds one slot per kind of window and closes them all before the main window
// goes: GTK's destroy-with-parent does not reach a window whose C++ object owns it.
// GTK code only: included by the window files of this directory.
#pragma once

#include <gtkmm.h>

#include <memory>
#include <utility>

#include "gui/window_keys.h"

template <class T>
class WindowSlot {
 public:
  WindowSlot() = default;
  WindowSlot(const WindowSlot&) = delete;
  WindowSlot& operator=(const WindowSlot&) = delete;
  // Empty while the window goes, so that its handlers (a hide on the way) find no window to close.
  ~WindowSlot() { delete owned_.release(); }

  template <class... Args>
  T& open(Args&&... args) {
    close();
    owned_ = std::make_unique<T>(*this, std::forward<Args>(args)...);
    return *owned_;
  }
  T* get() const { return owned_.get(); }
  T* operator->() const { return owned_.get(); }
  explicit operator bool() const { return owned_ != nullptr; }

  // A handler may close its own window; deleting it there would free the signal's own slot.
  void close() {
    if (!owned_) return;
    T* closing = owned_.release();
    closing->hide();
    Glib::signal_idle().connect_once([closing] { delete closing; });
  }
  // A window that has already gone from the slot never closes the one opened after it.
  void close(const T* t) {
    if (t != nullptr && owned_.get() == t) close();
  }

 private:
  std::unique_ptr<T> owned_;
};

inline void place_on_parent(Gtk::Window& w, Gtk::Window* parent) {
  if (parent) w.set_transient_for(*parent);
  w.set_position(Gtk::WIN_POS_CENTER_ON_PARENT);
  keep_on_screen(w);
}

// The slot frees the window itself, so the close request does not go on to the default handler.
template <class T>
void frame_toplevel(T& w, const Glib::ustring& title, Gtk::Window* parent, WindowSlot<T>& slot) {
  w.set_title(title);
  w.set_border_width(10);
  place_on_parent(w, parent);
  w.signal_delete_event().connect([&w, &slot](GdkEventAny*) {
    slot.close(&w);
    return true;
  });
}
