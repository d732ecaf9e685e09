#include "gui/view_save.h"

#include <string>

#include "core/save_text.h"
#include "gui/gtk_frontend.h"

namespace {

constexpr const char* SAVE_TITLE = "Save File As";

// The window the view lives in: the dialogs are its own.
Win window_of_view(View which) { return which == View::Memory ? Win::Memory : Win::Main; }

}  // namespace

void offer_save_as(Gtk::TextView& view, View which) {
  view.signal_populate_popup().connect([which](Gtk::Widget* popup) {
    auto* menu = dynamic_cast<Gtk::Menu*>(popup);
    if (menu == nullptr) return;  // a touch popover: no menu to add to
    menu->append(*Gtk::make_managed<Gtk::SeparatorMenuItem>());
    auto* item = Gtk::make_managed<Gtk::MenuItem>(SAVE_AS_LABEL);
    item->signal_activate().connect([which] { save_view_as(which); });
    menu->append(*item);
    menu->show_all();
  });
}

void save_view_as(View which) {
  GtkFrontend& fe = gtk_frontend();
  const Win parent = window_of_view(which);
  std::optional<std::string> path = fe.file_dialog(parent, FileDialogMode::SaveAs);
  if (!path) return;
  // Taken after the dialog: what the view shows at the moment of saving, not when it was asked.
  Gtk::TextView* view = fe.view_of(which);
  if (view == nullptr) return;  // the window went while the dialog was up
  const std::string text = view->get_buffer()->get_text(true);

  SaveResult saved = save_text_file(*path, text, false);
  if (saved.status == SaveStatus::Exists) {
    if (!fe.confirm_replace(parent, SAVE_TITLE, "\"" + *path + "\" already exists.\nDo you want to replace it?")) return;
    saved = save_text_file(*path, text, true);
  }
  if (saved.status == SaveStatus::Failed)
    fe.message_box(parent, SAVE_TITLE, "Cannot save \"" + *path + "\"!\n" + saved.reason);
}
