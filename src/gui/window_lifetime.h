// How every window and dialog of the front end lives and goes.
//   WindowSlot<T>                         owns the one open T: a Gtk::Window, or a struct of
//                                         widgets whose member `window` is one
//     open(t)                             take a newly built T (one still open is closed first)
//     get(), ->, bool                     the open T, or nullptr / false
//     close()                             empty at once, the window hidden at once; the T is freed
//                                         once the signal that closed it has returned
//   place_on_parent(w, parent)            transient for parent, centred on it, whole on the screen
//   new_toplevel<Close>(title, parent)    a new window with the inspectors' border, placed on
//                                         parent, whose close request runs Close()
//   close_with_parent<Close>(parent, tag) Close() when parent is destroyed (connected once per tag)
// GTK code only: included by the window files of this directory.
#pragma once

#include <gtkmm.h>

#include <memory>

#include "gui/window_keys.h"

inline Gtk::Window& toplevel_of(Gtk::Window& w) { return w; }
template <class T>
requires requires(T& t) { t.window; }
Gtk::Window& toplevel_of(T& t) { return t.window; }

template <class T>
class WindowSlot {
 public:
  WindowSlot() = default;
  WindowSlot(const WindowSlot&) = delete;
  WindowSlot& operator=(const WindowSlot&) = delete;

  T& open(std::unique_ptr<T> t) {
    close();
    owned_ = std::move(t);
    return *owned_;
  }
  T* get() const { return owned_.get(); }
  T* operator->() const { return owned_.get(); }
  explicit operator bool() const { return owned_ != nullptr; }

  // A handler may close its own window; deleting it there would free the signal's own slot.
  void close() {
    if (!owned_) return;
    T* closing = owned_.release();
    toplevel_of(*closing).hide();
    Glib::signal_idle().connect_once([closing] { delete closing; });
  }

 private:
  std::unique_ptr<T> owned_;
};

inline void place_on_parent(Gtk::Window& w, Gtk::Window* parent) {
  if (parent) w.set_transient_for(*parent);
  w.set_position(Gtk::WIN_POS_CENTER_ON_PARENT);
  keep_on_screen(w);
}

// GTK's destroy-with-parent does not reach a window whose C++ wrapper owns it (gtkmm keeps
// such a window alive), so the window goes through its own close when its parent goes.
template <void (*Close)()>
void close_with_parent(Gtk::Window* parent, void* tag) {
  if (!parent) return;
  GtkWidget* p = GTK_WIDGET(parent->gobj());
  if (g_signal_handler_find(p, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, tag) != 0) return;
  g_signal_connect(p, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer) { Close(); }), tag);
}

// Close() frees the window itself, so the close request does not go on to the default handler.
template <void (*Close)()>
std::unique_ptr<Gtk::Window> new_toplevel(const Glib::ustring& title, Gtk::Window* parent) {
  auto w = std::make_unique<Gtk::Window>();
  w->set_title(title);
  w->set_border_width(10);
  place_on_parent(*w, parent);
  w->signal_delete_event().connect([](GdkEventAny*) {
    Close();
    return true;
  });
  return w;
}
