/*
 * Runs a ser2net child process in front of a serial device and tells when it takes TCP
 * connections. start() stores the settings, then launch() writes the configuration, forks, and
 * polls until the port accepts, the child ends or ten seconds pass. restart() reuses the stored
 * settings and port, so it relies on an earlier start(). The shared state is pid_: above zero it
 * names a child not yet reaped, and stop() puts it back to -1.
 */
#include "ser2net_server.h"

#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <fcntl.h>
#include <arpa/inet.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

std::string ser2net_binary() {
  for (const char* p : {"/usr/sbin/ser2net", "/usr/bin/ser2net", "/usr/local/sbin/ser2net"})
    if (access(p, X_OK) == 0) return p;
  return "ser2net";
}

sockaddr_in loopback(int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

}  // namespace

// Binding to port 0 makes the kernel pick an unused port, which getsockname reads back. The socket
// is closed before returning, so the port is not reserved for the caller. Returns 0 on failure.
int free_tcp_port() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  sockaddr_in a = loopback(0);
  socklen_t len = sizeof a;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  close(fd);
  return port;
}

bool tcp_accepts(int port, int timeout_ms) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  sockaddr_in a = loopback(port);
  bool ok = false;
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
    ok = true;
  } else if (errno == EINPROGRESS) {
    // Writable only means that the attempt has ended; SO_ERROR tells a connection (0) from a
    // refusal. On a timeout poll returns 0, so the result is false.
    pollfd p{fd, POLLOUT, 0};
    int err = 0;
    socklen_t len = sizeof err;
    ok = poll(&p, 1, timeout_ms) == 1 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
  }
  close(fd);
  return ok;
}

std::string Ser2net::url(const std::string& scheme) const {
  return scheme + "://127.0.0.1:" + std::to_string(port_);
}

std::string Ser2net::log() const {
  std::ifstream in(dir_ + "/ser2net.log");
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool Ser2net::start(const std::string& device, Kind kind, const std::string& line) {
  stop();
  device_ = device;
  kind_ = kind;
  line_ = line;
  // Another program may take the port between the pick and the bind: pick again then.
  for (int attempt = 0; attempt < 5; ++attempt) {
    port_ = free_tcp_port();
    if (port_ != 0 && launch()) return true;
  }
  return false;
}

bool Ser2net::restart() {
  stop();
  return launch();
}

bool Ser2net::launch() {
  const std::string config = dir_ + "/ser2net.yaml";
  {
    std::ofstream out(config);
    out << "connection: &board\n";
    out << "  accepter: " << (kind_ == Kind::Rfc2217 ? "telnet(rfc2217),tcp," : "tcp,") << "127.0.0.1,"
        << port_ << "\n";
    out << "  connector: serialdev," << device_ << "," << line_ << ",local\n";
    out << "  options:\n";
    out << "    kickolduser: true\n";
    if (!out) {
      error_ = "cannot write " + config;
      return false;
    }
  }
  // These strings are built before the fork so that the child need not allocate: in a threaded
  // process another thread could hold the allocator's lock at that moment.
  const std::string binary = ser2net_binary();
  const std::string log_path = dir_ + "/ser2net.log";
  const std::string pid_path = dir_ + "/ser2net.pid";
  const pid_t parent = getpid();
  pid_t pid = fork();
  if (pid < 0) {
    error_ = "fork failed";
    return false;
  }
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent died before prctl took effect, no death signal would come; a changed parent id
    // reveals that case.
    if (getppid() != parent) _exit(127);
    int fd = open(log_path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (fd >= 0) {
      dup2(fd, 1);
      dup2(fd, 2);
    }
    // With -n ser2net stays in the foreground, so the forked pid remains the server's own.
    execl(binary.c_str(), binary.c_str(), "-n", "-u", "-P", pid_path.c_str(), "-c", config.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  pid_ = pid;
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (Clock::now() < deadline) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      // The child is reaped here, so its pid may be reused and a later stop() must not signal it.
      pid_ = -1;
      error_ = "ser2net ended at start (exit " + std::to_string(WEXITSTATUS(status)) + "): " + log();
      return false;
    }
    if (tcp_accepts(port_, 200)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  error_ = "ser2net did not accept on port " + std::to_string(port_) + ": " + log();
  stop();
  return false;
}

void Ser2net::stop() {
  // Also keeps -1 away from kill(), where it would address every process the user may signal.
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  const auto deadline = Clock::now() + std::chrono::seconds(2);
  for (;;) {
    int status = 0;
    pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_ || (r < 0 && errno == ECHILD)) break;
    if (Clock::now() > deadline) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  pid_ = -1;
}
