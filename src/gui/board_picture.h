// The main window's picture: the board seen from above, its user LEDs and main display lit as
// the board's answers last gave them (core/monitor/board_outputs.h), dark before any. The
// picture never asks the board: it shows what the windows and operations read.
//   BoardPicture()          626 x 402, drawn from the compiled-in picture (PICTURE_RESOURCE)
//   update()                the LEDs and display drawn again from board_outputs(); the
//                           accessible description says what they show
//   lamps_description(o)    that description: "LEDs 10100101, display $66", "not read" for a
//                           value no answer has given yet
#pragma once

#include <gtkmm.h>

#include <string>

#include "core/app_state.h"

inline constexpr const char* PICTURE_RESOURCE = "/org/trelliq/load/trelliq.png";
inline constexpr int PICTURE_WIDTH = 626;
inline constexpr int PICTURE_HEIGHT = 402;

class BoardPicture : public Gtk::DrawingArea {
 public:
  BoardPicture();
  void update();

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  Glib::RefPtr<Gdk::Pixbuf> board_;
};

std::string lamps_description(const BoardOutputs& outputs);
