// A ser2net server that a test starts on 127.0.0.1 in front of a device (a virtual board's
// pseudo-terminal), with a configuration it writes itself and a port it picks.
//   Ser2net(dir)               files (configuration, log, pid file) go into dir
//   start(device, kind, line)  serve device raw (Raw) or as telnet with RFC 2217 (Rfc2217) with
//                              the connector's settings line ("38400n82"); true once it accepts
//   stop()                     SIGTERM, then SIGKILL after two seconds; waits for it to end
//   restart()                  start again on the same port, for a test of a lost line
//   port(), url(scheme)        where it serves: "socket://127.0.0.1:PORT" and the like
//   error(), log()             why start failed; what the server printed
// The server dies with the test process (PR_SET_PDEATHSIG), so no run leaves one behind.
#pragma once

#include <sys/types.h>

#include <string>

int free_tcp_port();  // a port on 127.0.0.1 that nothing listens on right now
bool tcp_accepts(int port, int timeout_ms);

class Ser2net {
 public:
  enum class Kind { Raw, Rfc2217 };

  explicit Ser2net(std::string dir) : dir_(std::move(dir)) {}
  ~Ser2net() { stop(); }
  Ser2net(const Ser2net&) = delete;
  Ser2net& operator=(const Ser2net&) = delete;

  bool start(const std::string& device, Kind kind, const std::string& line = "38400n82");
  bool restart();
  void stop();
  bool running() const { return pid_ > 0; }

  int port() const { return port_; }
  std::string url(const std::string& scheme) const;
  const std::string& error() const { return error_; }
  std::string log() const;

 private:
  bool launch();

  std::string dir_;
  std::string device_;
  Kind kind_ = Kind::Raw;
  std::string line_;
  int port_ = 0;
  pid_t pid_ = -1;
  std::string error_;
};
