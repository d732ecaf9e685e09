/*
 * Draws the board centred with its lamps on top, and gives assistive tools the same state as text.
 * Drawing and description both take their values from board_outputs(); the widget itself keeps
 * just the pixbuf. After the outputs change, update() has to run to renew the text and queue a
 * redraw.
 */
#include "gui/board_picture.h"

#include <cstdio>

#include "core/monitor/board_outputs.h"
#include "gui/board_lamps.h"

extern "C" GResource* trelliq_get_resource(void);

std::string lamps_description(const BoardOutputs& outputs) {
  std::string leds = "not read";
  if (outputs.leds) {
    leds.clear();
    for (int bit = 7; bit >= 0; --bit) leds += ((*outputs.leds >> bit) & 1) ? '1' : '0';
  }
  char display[16] = "not read";
  // The precision pads to two digits, so 5 reads $05.
  if (outputs.display)
    std::snprintf(display, sizeof display, "$%2.2X", static_cast<unsigned>(*outputs.display));
  return "LEDs " + leds + ", display " + display;
}

BoardPicture::BoardPicture() {
  trelliq_get_resource();  // keeps the compiled-in resource linked (and so registered)
  try {
    board_ = Gdk::Pixbuf::create_from_resource(PICTURE_RESOURCE);
  } catch (const Glib::Error& e) {
    // board_ stays empty after a failure; on_draw() then skips the picture and still draws the
    // lamps.
    std::fprintf(stderr, "trelliq_load: cannot load the main window picture: %s\n", e.what().c_str());
  }
  set_size_request(PICTURE_WIDTH, PICTURE_HEIGHT);
  get_accessible()->set_name("Board");
  get_accessible()->set_role(Atk::ROLE_IMAGE);
  update();
}

void BoardPicture::update() {
  get_accessible()->set_description(lamps_description(board_outputs()));
  queue_draw();
}

bool BoardPicture::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  // Centred in what the window gives it, as an image is.
  cr->translate(static_cast<int>((get_allocated_width() - PICTURE_WIDTH) / 2),
                static_cast<int>((get_allocated_height() - PICTURE_HEIGHT) / 2));
  if (board_) {
    Gdk::Cairo::set_source_pixbuf(cr, board_, 0, 0);
    cr->paint();
  }
  const BoardOutputs& outputs = board_outputs();
  // Drawn after the picture, which would cover them, and under the same translation, so lamp
  // positions count from the picture's corner.
  board_lamps::draw_leds(cr, outputs.leds);
  board_lamps::draw_display(cr, outputs.display);
  return true;
}
