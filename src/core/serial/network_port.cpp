#include "core/serial/network_port.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

#include "core/serial/local_listener.h"
#include "core/serial/telnet_codec.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr std::size_t READ_CHUNK = 512;
constexpr std::size_t REPLIES_HELD = 4096;
// Line bytes held between the socket and the reader. A reader takes them before the next read
// from the socket, so only the negotiation, whose line bytes are dropped at its end anyway, meets
// this cap: what a server floods it with meanwhile (doubled IACs, an endless subnegotiation) is dropped.
constexpr std::size_t PENDING_MAX = READ_CHUNK;
constexpr int MODEM_LINES_GRACE_MS = 100;

int ms_until(Clock::time_point t) {
  auto left = std::chrono::duration_cast<milliseconds>(t - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

Clock::duration wire_time(std::size_t n) {
  return std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double>(static_cast<double>(n) / LINE_BYTES_PER_SECOND));
}

class NetworkPort final : public Port {
 public:
  NetworkPort(int fd, bool telnet) : fd_(fd), telnet_(telnet) {}
  ~NetworkPort() override {
    if (fd_ >= 0) close();
  }
  NetworkPort(const NetworkPort&) = delete;
  NetworkPort& operator=(const NetworkPort&) = delete;

  long write_all(const void* buf, std::size_t n) override;
  long read_waiting(void* buf, std::size_t n) override;
  int wait_readable(int timeout_ms) override;
  bool still_there() override { return !closed_by_server_; }
  int close() override;
  int descriptor() const override { return fd_; }

  // Open-time work: the telnet negotiation and what it found.
  bool send_now(const std::string& bytes, Clock::time_point deadline);
  int pump(int timeout_ms);  // one read into the decoder: 1 read, 0 nothing, -1 closed or failed
  telnet::Codec& codec() { return codec_; }
  void use_raw() { telnet_ = false; }
  void discard_received() { pending_.clear(); }
  std::size_t held_peak() const { return held_peak_; }

 private:
  long take_from_socket(unsigned char* out, std::size_t n);
  void flush_replies();
  void hold(std::string_view line_bytes);
  int lost(int err) {
    errno = err;
    return -1;
  }
  // A receive that times out is the keepalive giving up on the network, not a board that
  // stopped reading.
  static void network_gone() {
    if (errno == ETIMEDOUT) errno = ENETUNREACH;
  }

  int fd_;
  bool telnet_;
  bool closed_by_server_ = false;
  telnet::Codec codec_;
  std::string pending_;  // line bytes decoded while waiting, not yet read (at most PENDING_MAX)
  std::size_t held_peak_ = 0;
  std::string replies_;  // telnet replies the socket has not taken yet
  Clock::time_point line_free_{};
};

bool NetworkPort::send_now(const std::string& bytes, Clock::time_point deadline) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t w = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (w > 0) {
      done += static_cast<std::size_t>(w);
      continue;
    }
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
    const int left = ms_until(deadline);
    if (left == 0) {
      errno = ETIMEDOUT;
      return false;
    }
    pollfd pfd{fd_, POLLOUT, 0};
    int r = ::poll(&pfd, 1, left);
    if (r < 0 && errno != EINTR) return false;
    if (r > 0 && (pfd.revents & (POLLHUP | POLLERR | POLLNVAL)) && !(pfd.revents & POLLOUT)) {
      errno = ECONNRESET;
      return false;
    }
  }
  return true;
}

void NetworkPort::flush_replies() {
  replies_ += codec_.take_replies();
  if (replies_.empty()) return;
  ssize_t w = ::send(fd_, replies_.data(), replies_.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  if (w > 0) replies_.erase(0, static_cast<std::size_t>(w));
  if (replies_.size() > REPLIES_HELD) replies_.clear();  // a server that never reads gets no more
}

long NetworkPort::write_all(const void* buf, std::size_t n) {
  if (fd_ < 0) return lost(EBADF);
  if (closed_by_server_) return lost(ECONNRESET);
  const auto* p = static_cast<const unsigned char*>(buf);
  std::string out;
  if (telnet_) {
    out = std::move(replies_);
    replies_.clear();
    telnet::Codec::encode(p, n, out);
  } else {
    out.assign(reinterpret_cast<const char*>(p), n);
  }
  const auto now = Clock::now();
  const auto deadline = now + milliseconds(write_deadline_ms(n));
  if (!send_now(out, deadline)) return -1;
  // The socket took the bytes at once; the server's line takes them at its own pace.
  line_free_ = std::max(line_free_, now) + wire_time(n);
  std::this_thread::sleep_until(line_free_);
  return static_cast<long>(n);
}

long NetworkPort::take_from_socket(unsigned char* out, std::size_t n) {
  // Each byte from the socket gives at most one line byte, so n socket bytes never decode
  // into more than the caller asked for.
  unsigned char raw[READ_CHUNK];
  ssize_t r = ::recv(fd_, raw, std::min(n, sizeof raw), MSG_DONTWAIT);
  if (r == 0) {
    closed_by_server_ = true;
    return 0;
  }
  if (r < 0) {
    network_gone();
    return -1;
  }
  if (!telnet_) {
    std::memcpy(out, raw, static_cast<std::size_t>(r));
    return r;
  }
  std::string data;
  codec_.decode(raw, static_cast<std::size_t>(r), data);
  flush_replies();
  std::memcpy(out, data.data(), data.size());
  return static_cast<long>(data.size());
}

long NetworkPort::read_waiting(void* buf, std::size_t n) {
  if (fd_ < 0) return lost(EBADF);
  auto* p = static_cast<unsigned char*>(buf);
  std::size_t got = std::min(n, pending_.size());
  std::memcpy(p, pending_.data(), got);
  pending_.erase(0, got);
  while (got < n && !closed_by_server_) {
    long r = take_from_socket(p + got, n - got);
    if (r > 0) {
      got += static_cast<std::size_t>(r);
      continue;
    }
    if (r == 0) {
      // Only commands, or the end of the stream: look again while more is there.
      if (closed_by_server_) break;
      pollfd pfd{fd_, POLLIN, 0};
      if (::poll(&pfd, 1, 0) > 0 && (pfd.revents & POLLIN)) continue;
      break;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) break;
    if (got > 0) break;  // hand over what came; the failure shows on the next read
    return -1;
  }
  if (got == 0 && n > 0 && closed_by_server_) return lost(ECONNRESET);
  return static_cast<long>(got);
}

int NetworkPort::pump(int timeout_ms) {
  pollfd pfd{fd_, POLLIN, 0};
  int r = ::poll(&pfd, 1, timeout_ms);
  if (r < 0) return errno == EINTR ? 0 : -1;
  if (r == 0) return 0;
  unsigned char raw[READ_CHUNK];
  ssize_t got = ::recv(fd_, raw, sizeof raw, MSG_DONTWAIT);
  if (got == 0) {
    closed_by_server_ = true;
    return lost(ECONNRESET);
  }
  if (got < 0) {
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 0;
    network_gone();
    return -1;
  }
  if (telnet_) {
    std::string data;
    codec_.decode(raw, static_cast<std::size_t>(got), data);
    flush_replies();
    hold(data);
  } else {
    hold(std::string_view(reinterpret_cast<const char*>(raw), static_cast<std::size_t>(got)));
  }
  return 1;
}

void NetworkPort::hold(std::string_view line_bytes) {
  const std::size_t room = PENDING_MAX - std::min(PENDING_MAX, pending_.size());
  pending_.append(line_bytes.substr(0, room));
  held_peak_ = std::max(held_peak_, pending_.size());
}

int NetworkPort::wait_readable(int timeout_ms) {
  if (fd_ < 0) return lost(EBADF);
  if (!pending_.empty()) return 1;
  if (closed_by_server_) return lost(ECONNRESET);
  const auto deadline = Clock::now() + milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
  for (;;) {
    if (!telnet_) {
      pollfd pfd{fd_, POLLIN, 0};
      int r = ::poll(&pfd, 1, ms_until(deadline));
      if (r < 0) {
        if (errno == EINTR) continue;
        return -1;
      }
      if (r == 0) return 0;
      char c;
      ssize_t peek = ::recv(fd_, &c, 1, MSG_PEEK | MSG_DONTWAIT);
      if (peek > 0) return 1;
      if (peek == 0) {
        closed_by_server_ = true;
        return lost(ECONNRESET);
      }
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
      network_gone();
      return -1;
    }
    // Telnet commands make the socket readable without a line byte: decode until one comes.
    int r = pump(ms_until(deadline));
    if (r < 0) return -1;
    if (!pending_.empty()) return 1;
    if (ms_until(deadline) == 0) return 0;
  }
}

int NetworkPort::close() {
  if (fd_ < 0) return lost(EBADF);
  int fd = fd_;
  fd_ = -1;
  ::shutdown(fd, SHUT_RDWR);
  return ::close(fd);
}

PortOpenResult fail(PortOpenResult::Stage stage, int err, std::string reason) {
  PortOpenResult r;
  r.stage = stage;
  r.error = err;
  r.reason = std::move(reason);
  return r;
}

using AddrList = std::unique_ptr<addrinfo, decltype(&freeaddrinfo)>;

}  // namespace

// getaddrinfo can wait on a resolver far longer than the connect bound: it runs on a thread of
// its own, and a late answer is dropped by that thread.
struct NameLookup {
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  bool abandoned = false;
  int rc = 0;
  addrinfo* result = nullptr;

  // Once done, the caller owns the result; abandoned, the thread frees it.
  void abandon() {
    std::lock_guard<std::mutex> lock(m);
    abandoned = true;
    if (done && result) freeaddrinfo(result);
    result = nullptr;
  }
};

namespace {

std::shared_ptr<NameLookup> start_lookup(const NetworkName& name) {
  auto lookup = std::make_shared<NameLookup>();
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  const std::string service = std::to_string(name.port);
  hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
  addrinfo* res = nullptr;
  if (getaddrinfo(name.host.c_str(), service.c_str(), &hints, &res) == 0) {
    lookup->result = res;
    lookup->done = true;
    return lookup;
  }
  hints.ai_flags = AI_NUMERICSERV | AI_ADDRCONFIG;
  std::thread([lookup, host = name.host, service, hints] {
    addrinfo* found = nullptr;
    int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
    std::lock_guard<std::mutex> lock(lookup->m);
    if (lookup->abandoned) {
      if (found) freeaddrinfo(found);
    } else {
      lookup->rc = rc;
      lookup->result = found;
    }
    lookup->done = true;
    lookup->cv.notify_all();
  }).detach();
  return lookup;
}

int resolve(const NetworkName& name, Clock::time_point deadline, AddrList& out) {
  auto lookup = start_lookup(name);
  std::unique_lock<std::mutex> lock(lookup->m);
  if (!lookup->cv.wait_until(lock, deadline, [&] { return lookup->done; })) {
    lookup->abandoned = true;
    return EAI_AGAIN;
  }
  out.reset(lookup->result);
  lookup->result = nullptr;
  return lookup->rc;
}

void tune_socket(int fd) {
  int on = 1;
  // A keystroke or a short record goes out at once, not after the next acknowledgement.
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  // A server or network that vanishes without closing shows as a lost line within half a minute.
  setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
  int idle = 10, interval = 5, count = 3;
  setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
  setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
  setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
}

// One address: 0 and the connected socket, or the errno of the failure.
int connect_one(const addrinfo* a, Clock::time_point deadline, int& fd_out) {
  int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
  if (fd < 0) return errno;
  if (::connect(fd, a->ai_addr, a->ai_addrlen) < 0 && errno != EINPROGRESS) {
    int err = errno;
    ::close(fd);
    return err;
  }
  for (;;) {
    pollfd pfd{fd, POLLOUT, 0};
    int r = ::poll(&pfd, 1, ms_until(deadline));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) {
      ::close(fd);
      return r == 0 ? ETIMEDOUT : errno;
    }
    break;
  }
  int err = 0;
  socklen_t len = sizeof err;
  if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) < 0) err = errno;
  if (err != 0) {
    ::close(fd);
    return err;
  }
  fd_out = fd;
  return 0;
}

std::string where(const NetworkName& n) {
  return (n.host.find(':') != std::string::npos ? "[" + n.host + "]" : n.host) + ":" + std::to_string(n.port);
}

std::uint8_t byte_of(const std::vector<std::uint8_t>& v) { return v.empty() ? 0 : v[0]; }

// What the server set, against what we asked: "" when all is as asked.
std::string check_answers(const telnet::Codec& codec) {
  using namespace telnet;
  bool baud = false, size = false, parity = false, stop = false;
  bool no_flow = false, dtr_off = false, rts_off = false;
  std::string differs;
  auto note = [&](const std::string& s) { differs += (differs.empty() ? "" : ", ") + s; };
  for (const ComPortAnswer& a : codec.answers()) {
    switch (a.command - CPO_SERVER) {
      case CPO_SET_BAUDRATE: {
        if (baud || a.value.size() != 4) break;
        baud = true;
        const std::uint32_t v = (std::uint32_t{a.value[0]} << 24) | (std::uint32_t{a.value[1]} << 16) |
                                (std::uint32_t{a.value[2]} << 8) | a.value[3];
        if (v != 38400) note(std::to_string(v) + " baud");
        break;
      }
      case CPO_SET_DATASIZE:
        if (size) break;
        size = true;
        if (byte_of(a.value) != 8) note(std::to_string(byte_of(a.value)) + " data bits");
        break;
      case CPO_SET_PARITY:
        if (parity) break;
        parity = true;
        if (byte_of(a.value) != PARITY_NONE) note("parity code " + std::to_string(byte_of(a.value)));
        break;
      case CPO_SET_STOPSIZE:
        if (stop) break;
        stop = true;
        if (byte_of(a.value) != STOPSIZE_2) note("stop bits code " + std::to_string(byte_of(a.value)));
        break;
      case CPO_SET_CONTROL:
        no_flow |= byte_of(a.value) == CONTROL_NO_FLOW;
        dtr_off |= byte_of(a.value) == CONTROL_DTR_OFF;
        rts_off |= byte_of(a.value) == CONTROL_RTS_OFF;
        break;
      default:
        break;
    }
  }
  if (!baud) note("no answer for the baud rate");
  if (!size) note("no answer for the data bits");
  if (!parity) note("no answer for the parity");
  if (!stop) note("no answer for the stop bits");
  if (!no_flow) note("flow control not confirmed off");
  // A server whose line has no modem lines (a pseudo-terminal) leaves DTR and RTS unanswered,
  // as a local pseudo-terminal has none either: only a line that stays low is worth a word.
  if (dtr_off) note("DTR off");
  if (rts_off) note("RTS off");
  return differs;
}

// How many of the seven requests have been answered: the four line settings, then the
// answers to SET-CONTROL (flow control, DTR, RTS) in the order they come.
int answers_in(const telnet::Codec& codec) {
  using namespace telnet;
  int seen[6] = {};
  for (const ComPortAnswer& a : codec.answers()) {
    int c = a.command - CPO_SERVER;
    if (c >= 1 && c <= 5) ++seen[c];
  }
  return (seen[1] > 0) + (seen[2] > 0) + (seen[3] > 0) + (seen[4] > 0) + std::min(seen[5], 3);
}

// Asks for 38400 8N2, no flow control, DTR and RTS on; says what did not go as asked.
// The port stays usable in every case: with the server's own settings, or as a raw line when
// the server does not speak telnet at all.
std::string negotiate(NetworkPort& port, const NetworkName& name, bool& closed, std::string& log) {
  using namespace telnet;
  Codec& codec = port.codec();
  const auto deadline = Clock::now() + milliseconds(NEGOTIATION_TIMEOUT_MS);
  closed = false;
  if (!port.send_now(codec.opening(), deadline)) {
    closed = true;
    return {};
  }
  while (codec.com_port() == Codec::Side::WantYes && ms_until(deadline) > 0) {
    if (port.pump(ms_until(deadline)) < 0) {
      closed = true;
      return {};
    }
  }
  const std::string at = where(name);
  if (codec.com_port() != Codec::Side::Yes) {
    if (!codec.heard_telnet()) {
      log += "open_port(): rfc2217: no telnet answer from " + at + ", using the raw line\n";
      port.use_raw();
      return "the server at " + at +
             " did not answer the RFC 2217 negotiation: the line is used as it is, with the "
             "server's own line settings";
    }
    log += "open_port(): rfc2217: " + at + (codec.com_port_refused() ? " refused" : " did not answer") +
           " the COM-PORT-OPTION\n";
    return "the server at " + at + (codec.com_port_refused() ? " refused" : " did not answer") +
           " the RFC 2217 COM-PORT-OPTION: the line is used with the server's own line settings";
  }
  std::string requests;
  requests += Codec::com_port_request(CPO_SET_BAUDRATE, {0x00, 0x00, 0x96, 0x00});  // 38400
  requests += Codec::com_port_request(CPO_SET_DATASIZE, {8});
  requests += Codec::com_port_request(CPO_SET_PARITY, {PARITY_NONE});
  requests += Codec::com_port_request(CPO_SET_STOPSIZE, {STOPSIZE_2});
  requests += Codec::com_port_request(CPO_SET_CONTROL, {CONTROL_NO_FLOW});
  requests += Codec::com_port_request(CPO_SET_CONTROL, {CONTROL_DTR_ON});
  requests += Codec::com_port_request(CPO_SET_CONTROL, {CONTROL_RTS_ON});
  if (!port.send_now(requests, deadline)) {
    closed = true;
    return {};
  }
  // The line settings and the flow control must be answered; DTR and RTS are answered by a
  // server right after, when its line has modem lines, so they get a short grace only.
  while (answers_in(codec) < 5 && ms_until(deadline) > 0) {
    if (port.pump(ms_until(deadline)) < 0) {
      closed = true;
      return {};
    }
  }
  const auto grace = std::min(deadline, Clock::now() + milliseconds(MODEM_LINES_GRACE_MS));
  while (answers_in(codec) < 7 && ms_until(grace) > 0) {
    if (port.pump(ms_until(grace)) < 0) {
      closed = true;
      return {};
    }
  }
  const std::string differs = check_answers(codec);
  if (differs.empty()) {
    log += "open_port(): rfc2217: " + at + " set 38400 8N2, no flow control\n";
    return {};
  }
  log += "open_port(): rfc2217: " + at + " answered: " + differs + "\n";
  return "the server at " + at + " did not set the line as asked (38400 8N2): " + differs;
}

}  // namespace

NetworkOpenResult open_network_port(const NetworkName& name) {
  using Stage = PortOpenResult::Stage;
  NetworkOpenResult out;
  const std::string at = where(name);
  const auto deadline = Clock::now() + milliseconds(CONNECT_TIMEOUT_MS);

  AddrList addrs(nullptr, &freeaddrinfo);
  const int rc = resolve(name, deadline, addrs);
  if (rc != 0 || !addrs) {
    const bool late = rc == EAI_AGAIN && ms_until(deadline) == 0;
    out.result =
        fail(Stage::Open, late ? ETIMEDOUT : ENOENT,
             late ? "cannot find the host \"" + name.host + "\": no answer from the name service within " +
                        std::to_string(CONNECT_TIMEOUT_MS / 1000) + " s"
                  : "cannot find the host \"" + name.host + "\": " + gai_strerror(rc));
    return out;
  }

  int fd = -1;
  int err = ENOENT;
  for (const addrinfo* a = addrs.get(); a && fd < 0; a = a->ai_next) {
    if (ms_until(deadline) == 0) {
      err = ETIMEDOUT;
      break;
    }
    err = connect_one(a, deadline, fd);
  }
  if (fd < 0) {
    std::string reason = "cannot connect to " + at + ": ";
    if (err == ECONNREFUSED)
      reason += "connection refused (is the server running and serving that port?)";
    else if (err == ETIMEDOUT)
      reason += "no answer within " + std::to_string(CONNECT_TIMEOUT_MS / 1000) + " s";
    else
      reason += std::strerror(err);
    out.result = fail(Stage::Open, err, reason);
    return out;
  }
  tune_socket(fd);

  const bool rfc2217 = name.kind == NetworkName::Kind::Rfc2217;
  auto port = std::make_unique<NetworkPort>(fd, rfc2217);
  if (rfc2217) {
    bool closed = false;
    out.notice = negotiate(*port, name, closed, out.trace);
    if (closed) {
      int e = errno ? errno : ECONNRESET;
      out.result =
          fail(Stage::Configuration, e,
               "the server at " + at + " closed the connection (is another program using the port?)");
      return out;
    }
  }
  // Line bytes that came before the line was ours belong to no answer, as on a local line.
  port->discard_received();
  out.result.port = std::move(port);
  out.result.stage = Stage::Done;
  return out;
}

std::size_t network_port_held_peak(const Port& port) {
  const auto* net = dynamic_cast<const NetworkPort*>(&port);
  return net ? net->held_peak() : 0;
}

ServerProbe::~ServerProbe() { restart(); }

void ServerProbe::restart() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (lookup_) lookup_->abandon();
  lookup_.reset();
  addresses_.clear();
  next_ = 0;
}

ServerProbe::Lookup ServerProbe::look_up(const NetworkName& name) {
  const std::string key = name.host + "|" + std::to_string(name.port);
  if (key != key_) {
    restart();
    key_ = key;
  }
  if (!addresses_.empty()) return Lookup::Ready;
  const auto now = Clock::now();
  if (!lookup_) {
    lookup_ = start_lookup(name);
    started_ = now;
  }
  {
    std::lock_guard<std::mutex> lock(lookup_->m);
    if (!lookup_->done) {
      if (now - started_ < milliseconds(CONNECT_TIMEOUT_MS)) return Lookup::Pending;
    } else if (lookup_->rc == 0) {
      for (const addrinfo* a = lookup_->result; a; a = a->ai_next) {
        const auto* p = reinterpret_cast<const char*>(a->ai_addr);
        addresses_.emplace_back(p, p + a->ai_addrlen);
      }
    }
  }
  if (addresses_.empty()) {
    restart();  // not found, or no answer: the next step asks again
    return Lookup::Failed;
  }
  lookup_->abandon();
  lookup_.reset();
  return Lookup::Ready;
}

ServerProbe::Listens ServerProbe::listens(const NetworkName& name) {
  const Lookup l = look_up(name);
  if (l == Lookup::Pending) return Listens::Pending;
  if (l == Lookup::Failed) return Listens::Unseen;
  // Any address of the name listening is the server still there; one that cannot be looked at
  // leaves it unknown; only a name all of whose addresses are local and silent has gone.
  Listens seen = Listens::No;
  for (const std::vector<char>& address : addresses_) {
    const std::optional<bool> on = local_server_listens(reinterpret_cast<const sockaddr*>(address.data()));
    if (on && *on) return Listens::Yes;
    if (!on) seen = Listens::Unseen;
  }
  return seen;
}

bool ServerProbe::step(const NetworkName& name) {
  if (look_up(name) != Lookup::Ready) return false;
  const auto now = Clock::now();
  if (fd_ < 0) {
    // Each attempt takes the next address, so a name with several finds the one served.
    const std::vector<char>& address = addresses_[next_++ % addresses_.size()];
    const auto* addr = reinterpret_cast<const sockaddr*>(address.data());
    fd_ = ::socket(addr->sa_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return false;
    started_ = now;
    if (::connect(fd_, addr, static_cast<socklen_t>(address.size())) == 0) {
      restart();
      return true;
    }
    if (errno != EINPROGRESS) {
      ::close(fd_);
      fd_ = -1;
      return false;
    }
  }
  pollfd pfd{fd_, POLLOUT, 0};
  if (::poll(&pfd, 1, 0) <= 0) {
    if (now - started_ >= milliseconds(CONNECT_TIMEOUT_MS)) {
      ::close(fd_);
      fd_ = -1;
    }
    return false;
  }
  int err = 0;
  socklen_t len = sizeof err;
  getsockopt(fd_, SOL_SOCKET, SO_ERROR, &err, &len);
  ::close(fd_);
  fd_ = -1;
  if (err != 0) return false;
  restart();
  return true;
}
