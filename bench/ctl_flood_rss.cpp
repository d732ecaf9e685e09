// trelliq-ctl's memory against a server that floods the line: a small flood server on 127.0.0.1
// sends a plain flood, doubled IAC bytes (each pair one line byte 0xFF over rfc2217://) or an
// endless subnegotiation, while trelliq-ctl waits in `expect` or negotiates for `regs`. Prints the
// peak resident size of trelliq-ctl (VmHWM of /proc/PID/status) for each, against its 64 MB bound;
// exits 1 when one goes over it. An argument names another trelliq-ctl to measure.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr double LIMIT_MB = 64;
constexpr std::size_t MB = 1 << 20;
constexpr unsigned char IAC = 255, SB = 250, COM_PORT = 44;

struct Scenario {
  const char* name;
  const char* scheme;             // socket or rfc2217
  std::vector<std::string> args;  // the command after -p
  std::string head;               // sent once, first
  unsigned char fill;             // then this byte, flood_mb megabytes of it
  std::size_t flood_mb;
};

// One connection: the head, then the flood, as fast as trelliq-ctl takes it.
class FloodServer {
 public:
  FloodServer() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int on = 1;
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd_, 1) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
      close(fd_);
      fd_ = -1;
      return;
    }
    port_ = ntohs(a.sin_port);
  }
  ~FloodServer() {
    if (fd_ >= 0) close(fd_);
  }
  bool ok() const { return fd_ >= 0; }
  int port() const { return port_; }

  // Serves one client on a thread; sent() counts the bytes it took, done() once all went or it left.
  void serve(const Scenario& s) {
    thread_ = std::thread([this, s] {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 10000) != 1) return finish();
      const int c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) return finish();
      const std::string chunk(64 * 1024, static_cast<char>(s.fill));
      bool ok = send_all(c, s.head);
      const std::size_t total = s.flood_mb * MB;
      for (std::size_t n = 0; ok && n < total; n += chunk.size()) ok = send_all(c, chunk);
      close(c);
      finish();
    });
  }
  void join() {
    if (thread_.joinable()) thread_.join();
  }
  bool done() const { return done_; }
  std::size_t sent() const { return sent_; }

 private:
  bool send_all(int c, const std::string& bytes) {
    std::size_t at = 0;
    while (at < bytes.size()) {
      const ssize_t w = ::send(c, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
      if (w <= 0) return false;
      at += static_cast<std::size_t>(w);
      sent_ += static_cast<std::size_t>(w);
    }
    return true;
  }
  void finish() { done_ = true; }

  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::atomic<bool> done_{false};
  std::atomic<std::size_t> sent_{0};
};

long vm_hwm_kb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string key;
  while (status >> key) {
    if (key == "VmHWM:") {
      long kb = 0;
      status >> kb;
      return kb;
    }
    status.ignore(1 << 12, '\n');
  }
  return -1;
}

pid_t spawn_ctl(const char* program, const std::vector<std::string>& args) {
  std::vector<char*> argv{const_cast<char*>(program)};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&files, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (posix_spawn(&pid, program, &files, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&files);
  return pid;
}

}  // namespace

int main(int argc, char** argv) {
  const char* program = argc > 1 ? argv[1] : TRELLIQ_CTL_BIN;
  const std::string endless_sb{static_cast<char>(IAC), static_cast<char>(SB), static_cast<char>(COM_PORT),
                               static_cast<char>(100)};
  const Scenario scenarios[] = {
      {"expect, plain flood", "socket", {"expect", "never", "--timeout", "120"}, "", 'x', 200},
      {"expect, doubled IAC", "rfc2217", {"expect", "never", "--timeout", "120"}, "", IAC, 200},
      {"expect, endless subnegotiation",
       "rfc2217",
       {"expect", "never", "--timeout", "120"},
       endless_sb,
       'q',
       200},
      {"dump, plain flood", "socket", {"dump", "4000", "40ff"}, "", 'x', 200},
      {"regs, doubled IAC in the negotiation", "rfc2217", {"regs"}, "", IAC, 200},
      {"regs, endless subnegotiation", "rfc2217", {"regs"}, endless_sb, 'q', 200},
  };
  std::printf("%-40s %8s %8s %12s\n", "flood", "sent MB", "seconds", "peak RSS MB");
  int status = 0;
  for (const Scenario& s : scenarios) {
    FloodServer server;
    if (!server.ok()) {
      std::printf("%-40s no server on 127.0.0.1\n", s.name);
      return 1;
    }
    server.serve(s);
    std::vector<std::string> args{"-q", "-p",
                                  std::string(s.scheme) + "://127.0.0.1:" + std::to_string(server.port())};
    args.insert(args.end(), s.args.begin(), s.args.end());
    const auto t0 = Clock::now();
    const pid_t pid = spawn_ctl(program, args);
    if (pid < 0) {
      std::printf("%-40s cannot start %s\n", s.name, program);
      return 1;
    }
    // VmHWM only grows: the last reading while the program still runs is its peak so far.
    long peak_kb = 0;
    bool ended = false;
    while (!ended) {
      peak_kb = std::max(peak_kb, vm_hwm_kb(pid));
      int st = 0;
      ended = waitpid(pid, &st, WNOHANG) == pid;
      if (!ended && server.done()) {
        // The whole flood went; one more reading once the last of it is read, then it ends.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        peak_kb = std::max(peak_kb, vm_hwm_kb(pid));
        kill(pid, SIGTERM);
        waitpid(pid, &st, 0);
        ended = true;
      }
      if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      if (Clock::now() - t0 > std::chrono::seconds(120)) {
        kill(pid, SIGKILL);
        waitpid(pid, &st, 0);
        ended = true;
      }
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    server.join();
    const double peak_mb = static_cast<double>(peak_kb) / 1024;
    std::printf("%-40s %8.1f %8.2f %12.1f%s\n", s.name, static_cast<double>(server.sent()) / MB, seconds,
                peak_mb, peak_mb > LIMIT_MB ? "  OVER THE 64 MB BOUND" : "");
    if (peak_kb <= 0 || peak_mb > LIMIT_MB) status = 1;
  }
  return status;
}
