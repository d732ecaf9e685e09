/*
 * Runs the four installers in a fixed order, poll and connection before the inspectors.
 */
#include "core/wiring.h"

#include "core/inspect/stepping.h"
#include "core/inspect/walker.h"
#include "core/monitor/connection.h"
#include "core/monitor/poll.h"

void wire_session() {
  install_poll();
  install_connection();
  install_register_dump();
  install_memory_display();
}
