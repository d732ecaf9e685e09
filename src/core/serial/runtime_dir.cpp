#include <unistd.h>

#include <cstdlib>
#include <string>

#include "core/serial/port.h"

// Virtual boards publish their ports here as links named NAME.PID.
std::string runtime_port_dir() {
  const char* xdg = std::getenv("XDG_RUNTIME_DIR");
  if (xdg && *xdg) return std::string(xdg) + "/trelliq";
  return "/tmp/trelliq-" + std::to_string(getuid());
}
