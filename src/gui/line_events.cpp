#include "gui/line_events.h"

GlibLineEvents::GlibLineEvents(Session& session) : session_(session) { session_.set_event_loop(this); }

GlibLineEvents::~GlibLineEvents() {
  session_.set_event_loop(nullptr);
  io_.disconnect();
  wake_.disconnect();
}

void GlibLineEvents::watch(int fd) {
  io_.disconnect();
  // Readable, or hung up: both are the poll's to read (a hang-up reads as a lost line).
  io_ = Glib::signal_io().connect(
      [this](Glib::IOCondition) {
        session_.ready();
        return true;  // the session says when to stop watching (unwatch)
      },
      fd, Glib::IO_IN | Glib::IO_HUP | Glib::IO_ERR | Glib::IO_PRI);
}

void GlibLineEvents::unwatch() { io_.disconnect(); }

void GlibLineEvents::wake_after(int ms) {
  wake_.disconnect();
  wake_ = Glib::signal_timeout().connect(
      [this] {
        wake_.disconnect();
        session_.timer_due();
        return false;
      },
      static_cast<unsigned>(ms < 0 ? 0 : ms));
}

void GlibLineEvents::cancel_wake() { wake_.disconnect(); }

int GlibLineEvents::sources() const { return (io_.connected() ? 1 : 0) + (wake_.connected() ? 1 : 0); }
