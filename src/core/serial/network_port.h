// The Port of a board served over the network (socket://, tcp://, rfc2217://).
//   open_network_port(name)   resolve, connect within CONNECT_TIMEOUT_MS, and for rfc2217://
//                             negotiate the line settings; the port, or why not
//   LINE_BYTES_PER_SECOND     what the server's line carries at 38400 baud 8N2
//   network_port_held_peak(p) the most line bytes the port has held at once (bounded)
//   ServerProbe               for the watch of a lost line: whether the server accepts again, and
//                             whether it still listens, told without connecting
// A write returns once the socket has taken the bytes and their time on the server's line has
// passed, as a drained write on a local line does, so a load cannot run ahead of the line.
// The connection closing reads as a lost line (ECONNRESET).
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "core/serial/network_name.h"
#include "core/serial/termios_port.h"

inline constexpr int CONNECT_TIMEOUT_MS = 5000;
inline constexpr int NEGOTIATION_TIMEOUT_MS = 2000;
inline constexpr double LINE_BYTES_PER_SECOND = 38400.0 / 11.0;

struct NetworkOpenResult {
  PortOpenResult result;
  // Set when the port opened but not as asked (the server refused or ignored the line
  // settings, or set others): one line for the user.
  std::string notice;
  std::string trace;  // what the negotiation found, for the debug trace after the open's own line
};

NetworkOpenResult open_network_port(const NetworkName& name);

// The most line bytes a network port has held at once between its socket and its reader (0 for
// any other port): a few hundred at most, whatever the server sends.
std::size_t network_port_held_peak(const Port& port);

// Whether a server accepts connections again, found without ever blocking: each step() takes one
// step of an attempt kept between calls (the name lookup on a thread of its own, a non-blocking
// connect) and returns at once. An attempt that has not connected within CONNECT_TIMEOUT_MS is
// given up and the next step starts a new one. The probe connection is closed as soon as it is
// made: the caller then opens the port as usual.
class ServerProbe {
 public:
  ServerProbe() = default;
  ~ServerProbe();
  ServerProbe(const ServerProbe&) = delete;
  ServerProbe& operator=(const ServerProbe&) = delete;

  bool step(const NetworkName& name);  // true once the server has accepted

  // Whether the server still listens, found without connecting to it (a connection is a new client,
  // and a server with kickolduser hands it the line): Yes or No for a server on this machine, seen
  // in the kernel's tables; Unseen for a server elsewhere, or a name that does not resolve; Pending
  // while the name is being looked up. Never blocks.
  enum class Listens { Pending, Yes, No, Unseen };
  Listens listens(const NetworkName& name);

 private:
  enum class Lookup { Pending, Failed, Ready };
  Lookup look_up(const NetworkName& name);  // one step of the name lookup; Ready: addresses_ holds them
  void restart();

  std::string key_;  // host and port of the attempt
  std::shared_ptr<struct NameLookup> lookup_;
  std::vector<std::vector<char>> addresses_;  // the sockaddrs the lookup gave
  std::size_t next_ = 0;                      // the one the next attempt connects to
  int fd_ = -1;
  std::chrono::steady_clock::time_point started_{};
};
