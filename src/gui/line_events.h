// The session's event loop on GLib: the port's descriptor watched by an fd source, the session's
// timers by one timeout source, both dispatched by the main loop and by every nested loop
// (message boxes, the event pump, the busy cursor's iteration).
//   GlibLineEvents events(session)   installs itself as the session's event loop; removed again
//                                    when it goes
//   sources()                        live GLib sources it holds (0, 1 or 2; tests)
#pragma once

#include <glibmm.h>

#include "core/session.h"

class GlibLineEvents final : public EventLoop {
 public:
  explicit GlibLineEvents(Session& session);
  ~GlibLineEvents() override;
  GlibLineEvents(const GlibLineEvents&) = delete;
  GlibLineEvents& operator=(const GlibLineEvents&) = delete;

  void watch(int fd) override;
  void unwatch() override;
  void wake_after(int ms) override;
  void cancel_wake() override;

  [[nodiscard]] int sources() const;

 private:
  Session& session_;
  sigc::connection io_;
  sigc::connection wake_;
};
