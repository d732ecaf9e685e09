#include "gui/program_identity.h"

#include <gtkmm.h>

#include <cstdio>
#include <string>
#include <vector>

extern "C" GResource* trelliq_get_resource(void);

void set_program_identity() {
  g_set_prgname(TRELLIQ_APP_ID);
  gdk_set_program_class(TRELLIQ_APP_ID);
}

void set_program_icons() {
  trelliq_get_resource();  // keeps the compiled-in resource linked (and so registered)
  std::vector<Glib::RefPtr<Gdk::Pixbuf>> icons;
  for (int size : PROGRAM_ICON_SIZES) {
    const std::string path = "/org/trelliq/load/icons/" + std::to_string(size) + ".png";
    try {
      icons.push_back(Gdk::Pixbuf::create_from_resource(path));
    } catch (const Glib::Error& e) {
      std::fprintf(stderr, "trelliq_load: cannot load the icon %s: %s\n", path.c_str(), e.what().c_str());
    }
  }
  // The default list reaches every window, the about box and the dialogs included.
  if (!icons.empty()) Gtk::Window::set_default_icon_list(icons);
}
