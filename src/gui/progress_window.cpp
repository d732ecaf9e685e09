#include "gui/progress_window.h"

#include <chrono>
#include <string>

#include "gui/widget_text.h"

namespace {

constexpr int BORDER = 10;
constexpr int SPACING = 10;
// How long a new progress window is given to be painted before its operation goes on.
constexpr int DRAW_WAIT_MS = 1000;
// One iteration waits for an event; this bounds the wait when no poll timer runs.
constexpr int ITERATION_WAKE_MS = 20;

}  // namespace

ProgressWindow::ProgressWindow(WindowSlot<ProgressWindow>&, Gtk::Window* parent, std::string_view title,
                               std::string_view text, bool with_bar)
    : vbox_(Gtk::ORIENTATION_VERTICAL, SPACING), label_(widget_text(text)) {
  set_modal(true);
  if (parent != nullptr) set_transient_for(*parent);
  set_title(widget_text(title));
  set_border_width(BORDER);
  // Stays until progress_close: the exchange behind it cannot be abandoned half way, unless
  // it offers Cancel, which the window manager's close then presses.
  signal_delete_event().connect([this](GdkEventAny*) {
    if (cancellable_) cancelled_ = true;
    return true;
  });

  vbox_.pack_start(label_, true, false, 0);
  if (with_bar) {
    bar_ = std::make_unique<Gtk::ProgressBar>();
    bar_->set_show_text(true);
    bar_->set_fraction(0.0);
    bar_->set_text("0%");
    vbox_.pack_start(*bar_, true, true, 0);
  }
  add(vbox_);
  set_position(Gtk::WIN_POS_CENTER_ON_PARENT);
  keep_on_screen(*this);
  show_all();
}

void ProgressWindow::offer_cancel() {
  if (cancel_) return;
  cancellable_ = true;
  cancel_ = std::make_unique<Gtk::Button>("Cancel");
  cancel_->signal_clicked().connect([this] {
    cancelled_ = true;
    cancel_->set_sensitive(false);  // pressed once; the window closes when the piece is out
  });
  vbox_.pack_start(*cancel_, false, false, 0);
  escape_presses(*this, *cancel_);
  cancel_->show();
  wait_drawn();
}

void ProgressWindow::set_percent(int percent) {
  if (!bar_) return;
  int p = percent < 0 ? 0 : (percent > 100 ? 100 : percent);
  bar_->set_fraction(p / 100.0);
  bar_->set_text(std::to_string(p) + "%");
}

// The window is painted before its operation goes on, not left a blank frame.
void ProgressWindow::wait_drawn() {
  bool drawn = false;
  auto painted = signal_draw().connect(
      [&drawn](const Cairo::RefPtr<Cairo::Context>&) {
        drawn = true;
        return false;
      },
      true);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(DRAW_WAIT_MS);
  while (!drawn && std::chrono::steady_clock::now() < deadline) {
    auto wake = Glib::signal_timeout().connect([] { return false; }, ITERATION_WAKE_MS);
    gtk_main_iteration();
    wake.disconnect();
  }
  painted.disconnect();
}
