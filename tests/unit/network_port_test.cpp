// Network ports against small servers played by the test: raw bytes both ways, the RFC 2217
// negotiation and what the loader makes of each answer, and every way a connection can fail.
#include "core/serial/network_port.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "core/app_state.h"
#include "core/monitor/connection.h"
#include "core/monitor/reconnect.h"
#include "core/monitor/run_control.h"
#include "core/serial/port.h"
#include "core/serial/telnet_codec.h"
#include "core_reset.h"
#include "port_waits.h"
#include "recording_frontend.h"
#include "ser2net_server.h"

namespace {

using namespace telnet;
using Clock = std::chrono::steady_clock;

// One connection, served on a thread by a script the test gives.
class FakeServer {
 public:
  using Script = std::function<void(FakeServer&)>;

  // Sets up the listener on the loopback address before returning, so a client may connect at
  // once, even before the thread accepts. If a step fails, listen_fd_ is -1, ok() is false and no
  // thread starts.
  explicit FakeServer(Script script, bool ipv6 = false) : script_(std::move(script)) {
    listen_fd_ = socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listen_fd_ < 0) return;
    int on = 1;
    setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_storage ss{};
    socklen_t len;
    if (ipv6) {
      auto* a = reinterpret_cast<sockaddr_in6*>(&ss);
      a->sin6_family = AF_INET6;
      a->sin6_addr = in6addr_loopback;
      len = sizeof *a;
    } else {
      auto* a = reinterpret_cast<sockaddr_in*>(&ss);
      a->sin_family = AF_INET;
      a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      len = sizeof *a;
    }
    // The address was zeroed, so its port is 0 and the system picks a free one; getsockname then
    // reads back which, and port() hands it to the test.
    if (bind(listen_fd_, reinterpret_cast<sockaddr*>(&ss), len) != 0 || listen(listen_fd_, 1) != 0 ||
        getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&ss), &len) != 0) {
      close(listen_fd_);
      listen_fd_ = -1;
      return;
    }
    port_ = ntohs(ipv6 ? reinterpret_cast<sockaddr_in6*>(&ss)->sin6_port
                       : reinterpret_cast<sockaddr_in*>(&ss)->sin_port);
    // Started last, when the listener and port_ are ready, since the script may use any member
    // through the reference it gets.
    thread_ = std::thread([this] {
      pollfd p{listen_fd_, POLLIN, 0};
      // The wait has a limit so that the destructor's join can end even when the client never
      // connects.
      if (poll(&p, 1, 10000) != 1) return;
      fd_ = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd_ < 0) return;
      script_(*this);
    });
  }
  // The order matters: stop_ ends the script's waits, join makes sure the thread is done, and only
  // then are the descriptors closed. Closed earlier, a number could be reused while the script
  // still reads from it.
  ~FakeServer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) close(fd_);
    if (listen_fd_ >= 0) close(listen_fd_);
  }

  bool ok() const { return listen_fd_ >= 0; }
  int port() const { return port_; }

  // MSG_NOSIGNAL turns a write to a closed connection into an error; without it SIGPIPE would end
  // the whole test program.
  void send(const std::string& bytes) { ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
  // Reads until needle has arrived (or the client closed, or the test ends): true when it came.
  bool receive_until(const std::string& needle, int timeout_ms = 5000) {
    // The search covers all bytes received since the connection began, so a needle that came
    // earlier matches at once. Callers that need new bytes put the earlier ones in front, as in
    // before + escaped. Both the script and the test call this, so only one of them should be
    // reading at a time.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!stop_ && Clock::now() < deadline) {
      {
        std::lock_guard<std::mutex> lock(mu_);
        if (received_.find(needle) != std::string::npos) return true;
      }
      pollfd p{fd_, POLLIN, 0};
      // Short waits of 20 ms let the loop notice stop_ and the deadline even when the client sends
      // nothing.
      if (poll(&p, 1, 20) != 1) continue;
      char buf[1024];
      ssize_t n = recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) return false;
      std::lock_guard<std::mutex> lock(mu_);
      received_.append(buf, static_cast<std::size_t>(n));
    }
    return false;
  }
  // Shuts the connection down in both directions but keeps the descriptor, which the script's
  // thread may still hold; the destructor closes it.
  void hang_up() { shutdown(fd_, SHUT_RDWR); }
  std::string received() {
    std::lock_guard<std::mutex> lock(mu_);
    return received_;
  }
  // Keeps the connection open without reading, so that the test alone reads what comes next.
  void idle(int timeout_ms) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!stop_ && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }

 private:
  Script script_;
  int listen_fd_ = -1;
  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  // Guards received_, which the script's thread and the test's thread both use. It is not held
  // during poll, so received() never waits for the network.
  std::mutex mu_;
  std::string received_;
};

std::string bytes(std::initializer_list<std::uint8_t> b) { return std::string(b.begin(), b.end()); }

// Builds a server's answer to one option code: the request's code plus CPO_SERVER, then the value,
// between IAC SB and IAC SE. A value byte equal to IAC is doubled, or the client would take it for
// the start of a command.
std::string answer(std::uint8_t code, std::initializer_list<std::uint8_t> value) {
  std::string s = bytes({IAC, SB, OPT_COM_PORT, static_cast<std::uint8_t>(code + CPO_SERVER)});
  for (std::uint8_t v : value) {
    s.push_back(static_cast<char>(v));
    if (v == IAC) s.push_back(static_cast<char>(IAC));
  }
  return s + bytes({IAC, SE});
}

// A COM-PORT server that agrees and answers each request as asked, with baud for the rate;
// after the client has written "go" it sends after.
FakeServer::Script rfc2217_server(std::uint32_t baud, std::string after = {},
                                  std::uint8_t dtr = CONTROL_DTR_ON) {
  // The values are captured by copy because the script runs on the server's thread after this
  // function has returned.
  return [baud, after, dtr](FakeServer& s) {
    if (!s.receive_until(bytes({IAC, WILL, OPT_COM_PORT}))) return;
    s.send(bytes({IAC, DO, OPT_COM_PORT, IAC, WILL, OPT_BINARY, IAC, DO, OPT_BINARY}));
    // RTS on is the last request awaited; once it is in, all seven answers go out in one piece.
    if (!s.receive_until(bytes({IAC, SB, OPT_COM_PORT, CPO_SET_CONTROL, CONTROL_RTS_ON, IAC, SE}))) return;
    // The rate goes as four bytes, the highest first: 38400 is 0x00009600, sent as 00 00 96 00.
    s.send(answer(CPO_SET_BAUDRATE,
                  {static_cast<std::uint8_t>(baud >> 24), static_cast<std::uint8_t>(baud >> 16),
                   static_cast<std::uint8_t>(baud >> 8), static_cast<std::uint8_t>(baud)}) +
           answer(CPO_SET_DATASIZE, {8}) + answer(CPO_SET_PARITY, {PARITY_NONE}) +
           answer(CPO_SET_STOPSIZE, {STOPSIZE_2}) + answer(CPO_SET_CONTROL, {CONTROL_NO_FLOW}) +
           answer(CPO_SET_CONTROL, {dtr}) + answer(CPO_SET_CONTROL, {CONTROL_RTS_ON}));
    // Line bytes the board sends once the client is ready for them.
    if (!after.empty() && s.receive_until("go")) s.send(after);
    s.idle(10000);
  };
}

// A listener that never accepts, whose queue is full: a connect to it gets no answer at all.
struct FullListener {
  int listen_fd = -1;
  int port = 0;
  std::vector<int> fillers;
  // If any step fails, port stays 0, which is what the tests check before they rely on the
  // listener.
  FullListener() {
    listen_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (listen_fd < 0 || bind(listen_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        listen(listen_fd, 0) != 0 || getsockname(listen_fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      return;
    // Even with a backlog of 0 Linux queues a connection, so two clients fill the queue. They are
    // non-blocking because a connect that finds it full would wait here.
    for (int i = 0; i < 2; ++i) {
      int c = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
      connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a);
      fillers.push_back(c);
    }
    port = ntohs(a.sin_port);
  }
  ~FullListener() {
    for (int c : fillers) close(c);
    if (listen_fd >= 0) close(listen_fd);
  }
  // A copy would close the same descriptors a second time.
  FullListener(const FullListener&) = delete;
  FullListener& operator=(const FullListener&) = delete;
};

class NetworkPortTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_core(); }
  // A test that stops at a failed ASSERT leaves its port open, so it is closed here before the
  // state is reset.
  void TearDown() override {
    if (session().has_port()) session().close_port();
    reset_core();
  }

  // Opens name as the loader's port; the test fails when it does not open.
  void open(const std::string& name) { ASSERT_TRUE(open_port(name)) << last_open_error(); }

  // What open_port says for a name that cannot open, and how long it took.
  std::string open_error(const std::string& name, long* ms = nullptr) {
    const auto t0 = Clock::now();
    // The result is not needed here: the check below that no port is open covers it, and the
    // reason comes from last_open_error().
    open_port(name);
    if (ms) *ms = elapsed_ms(t0);
    EXPECT_FALSE(session().has_port());
    return last_open_error();
  }

  // Line bytes until n have come (five seconds at most).
  static std::string read_bytes(std::size_t n) {
    // May return fewer than n bytes, when the time runs out or the line is lost; callers see that
    // in their comparison.
    std::string got;
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (got.size() < n && Clock::now() < deadline) {
      if (session().wait_readable(100) < 0) break;
      char buf[512];
      // Asks for no more than is still missing, so bytes after the first n stay in the port for a
      // later read.
      long r = session().read(buf, std::min(sizeof buf, n - got.size()));
      if (r < 0) break;
      got.append(buf, static_cast<std::size_t>(r));
    }
    return got;
  }
};

// 258 bytes: each value from 0 to 255, then two more 0xFF. The three 0xFF in a row show whether
// doubling and undoubling keep count.
std::string all_byte_values() {
  std::string s;
  for (int i = 0; i < 256; ++i) s.push_back(static_cast<char>(i));
  return s + "\xff\xff";
}

TEST_F(NetworkPortTest, RawPortPassesEveryByteValueBothWays) {
  for (const char* scheme : {"socket", "tcp"}) {
    SCOPED_TRACE(scheme);
    // Declared before the server, so it is destroyed after it: the script uses it by reference
    // until the server's destructor has joined the thread.
    const std::string all = all_byte_values();
    FakeServer server([&](FakeServer& s) {
      s.send(all);
      s.idle(10000);
    });
    ASSERT_TRUE(server.ok());
    open(std::string(scheme) + "://127.0.0.1:" + std::to_string(server.port()));
    EXPECT_EQ(last_open_notice(), "");
    ASSERT_EQ(test_write(all.data(), all.size()), static_cast<long>(all.size()));
    EXPECT_EQ(read_bytes(all.size()), all);
    // The script is idling by now, so the test's own thread does the reading.
    EXPECT_TRUE(server.receive_until(all));
    EXPECT_EQ(server.received(), all) << "nothing but the line's bytes";
    session().close_port();
  }
}

TEST_F(NetworkPortTest, Ipv6AddressInBrackets) {
  FakeServer server(
      [](FakeServer& s) {
        s.send("# ");
        s.idle(10000);
      },
      true);
  if (!server.ok()) GTEST_SKIP() << "no IPv6 loopback on this machine";
  open("socket://[::1]:" + std::to_string(server.port()));
  EXPECT_EQ(read_bytes(2), "# ");
}

TEST_F(NetworkPortTest, Rfc2217SetsTheLineAndEscapesLineBytes) {
  const std::string all = all_byte_values();
  std::string escaped;
  Codec::encode(reinterpret_cast<const std::uint8_t*>(all.data()), all.size(), escaped);
  // Line bytes with a command in the middle, as servers send notifications at any time.
  FakeServer server(rfc2217_server(38400, escaped.substr(0, 100) + bytes({IAC, 241}) + escaped.substr(100)));
  ASSERT_TRUE(server.ok());
  app().debug = 1;
  testing::internal::CaptureStdout();
  open("rfc2217://127.0.0.1:" + std::to_string(server.port()));
  const std::string trace = testing::internal::GetCapturedStdout();
  app().debug = 0;
  EXPECT_EQ(last_open_notice(), "");
  EXPECT_NE(trace.find("set 38400 8N2, no flow control\n"), std::string::npos) << trace;
  // What the client asked for, in the order RFC 2217 gives the codes.
  const std::string asked = server.received();
  // Each request is searched for by itself, so this loop proves that all were sent, but not their
  // order.
  for (const std::string& request :
       {bytes({IAC, SB, OPT_COM_PORT, CPO_SET_BAUDRATE, 0x00, 0x00, 0x96, 0x00, IAC, SE}),
        bytes({IAC, SB, OPT_COM_PORT, CPO_SET_DATASIZE, 8, IAC, SE}),
        bytes({IAC, SB, OPT_COM_PORT, CPO_SET_PARITY, PARITY_NONE, IAC, SE}),
        bytes({IAC, SB, OPT_COM_PORT, CPO_SET_STOPSIZE, STOPSIZE_2, IAC, SE}),
        bytes({IAC, SB, OPT_COM_PORT, CPO_SET_CONTROL, CONTROL_NO_FLOW, IAC, SE}),
        bytes({IAC, SB, OPT_COM_PORT, CPO_SET_CONTROL, CONTROL_DTR_ON, IAC, SE}),
        bytes({IAC, SB, OPT_COM_PORT, CPO_SET_CONTROL, CONTROL_RTS_ON, IAC, SE})})
    EXPECT_NE(asked.find(request), std::string::npos);

  // The server holds its line bytes back until it sees "go", which keeps them apart from the
  // negotiation.
  ASSERT_EQ(test_write("go", 2), 2);
  EXPECT_EQ(read_bytes(all.size()), all) << "unescaped, every byte value, no command in between";

  // What came before is kept as a prefix, so the match must be the new bytes, directly after the
  // negotiation with nothing in between.
  const std::string before = server.received();
  ASSERT_EQ(test_write(all.data(), all.size()), static_cast<long>(all.size()));
  ASSERT_TRUE(server.receive_until(before + escaped));
  EXPECT_EQ(server.received().substr(before.size()), escaped) << "every 0xFF doubled, nothing else";
}

// A server that floods the line while the line settings are negotiated: the port holds a few
// hundred of those bytes at most, the negotiation still ends as asked, and nothing of the flood
// reaches the first read.
TEST_F(NetworkPortTest, FloodDuringTheNegotiationIsHeldOnlyUpToItsCap) {
  // 1,048,576 bytes, far above the 512 the port may hold. The run of IAC makes 524,288 line bytes,
  // as each pair stands for one.
  constexpr std::size_t FLOOD = 1 << 20;
  struct Flood {
    const char* name;
    std::string bytes;
  };
  const Flood floods[] = {
      {"plain", std::string(FLOOD, 'x')},
      {"doubled IAC", std::string(FLOOD, static_cast<char>(IAC))},  // each pair one line byte 0xFF
      {"endless subnegotiation",
       bytes({IAC, SB, OPT_COM_PORT, CPO_SERVER + CPO_SIGNATURE}) + std::string(FLOOD, 'q')},
  };
  for (const Flood& f : floods) {
    SCOPED_TRACE(f.name);
    reset_core();
    FakeServer server([&](FakeServer& s) {
      if (!s.receive_until(bytes({IAC, WILL, OPT_COM_PORT}))) return;
      s.send(f.bytes);
      // Runs the normal server script on the same thread and connection. Its first wait ends at
      // once, since the client's WILL is already among the received bytes.
      rfc2217_server(38400, "after the flood")(s);
    });
    ASSERT_TRUE(server.ok());
    // The flood comes before the server's agreement, which the script above sends after it.
    open("rfc2217://127.0.0.1:" + std::to_string(server.port()));
    const Port* port = session().port();
    ASSERT_NE(port, nullptr);
    // Without this lower bound the limit below would also pass if the flood had never been read.
    EXPECT_GT(network_port_held_peak(*port), 0u) << "the flood reached the port";
    EXPECT_LE(network_port_held_peak(*port), 512u);
    EXPECT_EQ(last_open_notice(), "") << "the negotiation still ended as asked";
    ASSERT_EQ(test_write("go", 2), 2);
    // The expected text is 15 bytes long; a flood byte left in the port would come out ahead of it
    // and spoil the comparison.
    EXPECT_EQ(read_bytes(15), "after the flood");
    session().close_port();
  }
}

TEST_F(NetworkPortTest, Rfc2217AnswersThatDifferAreReported) {
  // The server agrees to the option but answers with another rate and DTR off. Only these two
  // appear in the notice; the settings that match are not listed.
  FakeServer server(rfc2217_server(9600, {}, CONTROL_DTR_OFF));
  ASSERT_TRUE(server.ok());
  open("rfc2217://127.0.0.1:" + std::to_string(server.port()));
  EXPECT_NE(last_open_notice().find("did not set the line as asked (38400 8N2): 9600 baud, DTR off"),
            std::string::npos)
      << last_open_notice();
}

TEST_F(NetworkPortTest, Rfc2217RefusedKeepsTelnetAndSaysSo) {
  FakeServer server([](FakeServer& s) {
    if (!s.receive_until(bytes({IAC, WILL, OPT_COM_PORT}))) return;
    // DONT refuses the option but is still a telnet answer, so the client must go on escaping: one
    // 0xFF written becomes two on the wire.
    s.send(bytes({IAC, DONT, OPT_COM_PORT}));
    s.idle(10000);
  });
  ASSERT_TRUE(server.ok());
  open("rfc2217://127.0.0.1:" + std::to_string(server.port()));
  EXPECT_NE(last_open_notice().find("refused the RFC 2217 COM-PORT-OPTION"), std::string::npos)
      << last_open_notice();
  const std::string before = server.received();
  ASSERT_EQ(test_write("\xff", 1), 1);
  EXPECT_TRUE(server.receive_until(before + "\xff\xff")) << "still telnet: 0xFF is doubled";
}

TEST_F(NetworkPortTest, OpenAndResetWarnsOfLineSettingsItCouldNotSet) {
  FakeServer server([](FakeServer& s) {
    if (!s.receive_until(bytes({IAC, WILL, OPT_COM_PORT}))) return;
    s.send(bytes({IAC, DONT, OPT_COM_PORT}));
    // The needle joins the client's telnet opening and the reset byte, so the prompt is sent only
    // if that byte follows the opening directly.
    if (s.receive_until(Codec().opening() + "\x03")) s.send("\r\n# ");  // the reset byte
    s.idle(10000);
  });
  ASSERT_TRUE(server.ok());
  RecordingFrontend rec;
  const std::string name = "rfc2217://127.0.0.1:" + std::to_string(server.port());
  open_and_reset(name);
  // Exactly one message box is expected, a warning with the port's name and the notice from
  // opening; the reset itself still has to succeed.
  EXPECT_EQ(rec.events_starting("message_box"),
            std::vector<std::string>{"message_box Main|Warning|\"" + name + "\": " + last_open_notice()});
  EXPECT_EQ(rec.status, "Reset") << "the line works all the same";
}

TEST_F(NetworkPortTest, Rfc2217ToARawServerFallsBackToTheRawLine) {
  FakeServer server([](FakeServer& s) { s.idle(10000); });
  ASSERT_TRUE(server.ok());
  app().debug = 1;
  testing::internal::CaptureStdout();
  const auto t0 = Clock::now();
  open("rfc2217://127.0.0.1:" + std::to_string(server.port()));
  const long ms = elapsed_ms(t0);
  const std::string trace = testing::internal::GetCapturedStdout();
  app().debug = 0;
  // A raw server can be recognised only by its silence, so opening has to last the whole
  // negotiation time; 50 ms are allowed for timer differences.
  EXPECT_GE(ms, NEGOTIATION_TIMEOUT_MS - 50);
  EXPECT_NE(last_open_notice().find("did not answer the RFC 2217 negotiation"), std::string::npos)
      << last_open_notice();
  EXPECT_NE(
      trace.find("no telnet answer from 127.0.0.1:" + std::to_string(server.port()) + ", using the raw line"),
      std::string::npos)
      << trace;
  // The telnet opening went out before the silence told; on a raw line it reaches the board.
  ASSERT_TRUE(server.receive_until(Codec().opening()));
  const std::string before = server.received();
  ASSERT_EQ(test_write("\xff", 1), 1);
  EXPECT_TRUE(server.receive_until(before + "\xff"));
  EXPECT_EQ(server.received(), before + "\xff") << "raw now: 0xFF goes as it is";
}

TEST_F(NetworkPortTest, ServerClosingIsALostLine) {
  for (const char* scheme : {"socket", "rfc2217"}) {
    SCOPED_TRACE(scheme);
    const bool telnet = std::string(scheme) == "rfc2217";
    FakeServer server(telnet ? rfc2217_server(38400) : [](FakeServer& s) { s.idle(10000); });
    ASSERT_TRUE(server.ok());
    open(std::string(scheme) + "://127.0.0.1:" + std::to_string(server.port()));
    ASSERT_EQ(test_write("bye", 3), 3);
    // Waiting for these bytes makes sure that the connection is up and the negotiation over before
    // the server hangs up.
    ASSERT_TRUE(server.receive_until("bye"));
    server.hang_up();
    // -1 means that the line is lost, unlike a wait that merely runs out of time. The read below
    // must report the loss too, not an empty result.
    EXPECT_EQ(session().wait_readable(5000), -1);
    char c;
    errno = 0;
    EXPECT_EQ(session().read(&c, 1), -1);
    // The port may already be gone after the loss, so it is closed only if the session still has
    // it.
    if (session().has_port()) session().close_port();
  }
}

TEST_F(NetworkPortTest, AWriteLastsItsTimeOnTheServersLine) {
  FakeServer server([](FakeServer& s) { s.idle(10000); });
  ASSERT_TRUE(server.ok());
  open("socket://127.0.0.1:" + std::to_string(server.port()));
  // At 38400 baud with 8N2 a byte takes 11 bits: start, 8 data and 2 stop bits, hence 3490.9
  // bytes/s. Two records take about 199.95 ms, so the limit below is 199 whole milliseconds.
  const std::string record(349, 'r');  // 100 ms at 3490.9 bytes/s
  const auto t0 = Clock::now();
  ASSERT_EQ(test_write(record.data(), record.size()), 349);
  ASSERT_EQ(test_write(record.data(), record.size()), 349);
  EXPECT_GE(elapsed_ms(t0), 199) << "two records take their wire time, however fast the socket took them";
}

TEST_F(NetworkPortTest, FailuresSayWhy) {
  // A port without a listener on the loopback address refuses a connection straight away, so these
  // cases need no timeout.
  const int nobody = free_tcp_port();
  ASSERT_NE(nobody, 0);
  EXPECT_NE(open_error("socket://127.0.0.1:" + std::to_string(nobody)).find("connection refused"),
            std::string::npos);
  EXPECT_NE(open_error("rfc2217://127.0.0.1:" + std::to_string(nobody)).find("connection refused"),
            std::string::npos);
  long ms = 0;
  // The .invalid ending is reserved and never names a real host, so the lookup must fail; its time
  // is limited as well, because a resolver may be slow to answer.
  const std::string unknown = open_error("socket://no-such-host.invalid:2000", &ms);
  EXPECT_NE(unknown.find("cannot find the host \"no-such-host.invalid\""), std::string::npos) << unknown;
  EXPECT_LE(ms, CONNECT_TIMEOUT_MS + 1000);
  const std::string bad = open_error("socket://labhost");
  EXPECT_NE(bad.find("port number is missing"), std::string::npos) << bad;
}

TEST_F(NetworkPortTest, AConnectionNobodyAcceptsTimesOutInAboutFiveSeconds) {
  FullListener stuck;
  ASSERT_NE(stuck.port, 0);
  long ms = 0;
  const std::string reason = open_error("socket://127.0.0.1:" + std::to_string(stuck.port), &ms);
  EXPECT_NE(reason.find("no answer within 5 s"), std::string::npos) << reason;
  // The lower limit shows that the full timeout was used and not some earlier error; the upper one
  // leaves 2 seconds for a busy machine.
  EXPECT_GE(ms, CONNECT_TIMEOUT_MS - 100);
  EXPECT_LE(ms, CONNECT_TIMEOUT_MS + 2000);
}

TEST_F(NetworkPortTest, TheWatchsProbeNeverBlocksAndSeesTheServerComeBack) {
  // A server whose queue is full answers no connect: every step still returns at once.
  {
    FullListener full;
    ASSERT_NE(full.port, 0);
    const std::string stuck = "socket://127.0.0.1:" + std::to_string(full.port);
    // Each call is timed by itself, so a wait in any single step shows up instead of being hidden
    // in a total.
    for (int i = 0; i < 5; ++i) {
      const auto t0 = Clock::now();
      EXPECT_FALSE(server_back(stuck));
      EXPECT_LT(elapsed_ms(t0), 500) << "a step of the probe waited";
    }
  }

  // Nobody serves the port, then a server does.
  const int port = free_tcp_port();
  ASSERT_NE(port, 0);
  const std::string name = "rfc2217://127.0.0.1:" + std::to_string(port);
  // Two refusals come first: an earlier "no" must not stop the probe from seeing the server that
  // starts below on the same port.
  EXPECT_FALSE(server_back(name));
  EXPECT_FALSE(server_back(name));
  int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int on = 1;
  setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in b{};
  b.sin_family = AF_INET;
  b.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  b.sin_port = htons(static_cast<std::uint16_t>(port));
  ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&b), sizeof b), 0) << "the port was taken meanwhile";
  ASSERT_EQ(listen(s, 4), 0);
  bool back = false;
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  // A step returns false while its check is still under way, so the call is repeated, with short
  // pauses, for up to five seconds.
  while (!back && Clock::now() < deadline) {
    back = server_back(name);
    if (!back) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(back);
  close(s);
  EXPECT_FALSE(server_back("/dev/ttyUSB0")) << "device paths are the watch's own business";
  EXPECT_FALSE(server_back("socket://labhost")) << "a name that does not parse never comes back";
}

// After a server closed the line the watch asks whether it still listens. A connection would be a
// new client (with kickolduser it takes the line from whoever has it), so the probe never makes one.
TEST_F(NetworkPortTest, TheProbeTellsWhetherALocalServerListensWithoutConnecting) {
  // Non-blocking, so that the accept further down returns at once when no connection is queued
  // instead of waiting for one.
  int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  ASSERT_GE(s, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(listen(s, 4), 0);
  ASSERT_EQ(getsockname(s, reinterpret_cast<sockaddr*>(&a), &len), 0);
  const int port = ntohs(a.sin_port);

  // The same listener is asked for by number and by name; the name has to be looked up first, so
  // the probe may answer Pending for a while.
  for (const char* host : {"127.0.0.1", "localhost"}) {
    SCOPED_TRACE(host);
    NetworkName name;
    name.kind = NetworkName::Kind::Raw;
    name.host = host;
    name.port = port;
    ServerProbe probe;
    ServerProbe::Listens seen = ServerProbe::Listens::Pending;
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (seen == ServerProbe::Listens::Pending && Clock::now() < deadline) {
      seen = probe.listens(name);
      if (seen == ServerProbe::Listens::Pending) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(seen, ServerProbe::Listens::Yes);
  }
  // With an empty queue accept4 fails with EAGAIN or EWOULDBLOCK; any connection the probe had
  // made would be waiting here and be returned.
  EXPECT_LT(accept4(s, nullptr, nullptr, SOCK_CLOEXEC), 0) << "the probe connected";
  EXPECT_TRUE(errno == EAGAIN || errno == EWOULDBLOCK) << std::strerror(errno);
  close(s);

  NetworkName gone;
  gone.kind = NetworkName::Kind::Rfc2217;
  gone.host = "127.0.0.1";
  gone.port = port;
  ServerProbe probe;
  // The listener has just been closed, so the same port must now give No. The address is numeric,
  // and the answer is expected on the first call.
  EXPECT_EQ(probe.listens(gone), ServerProbe::Listens::No);

  // A server elsewhere cannot be looked at without connecting: the probe says so, at once.
  NetworkName remote;
  remote.kind = NetworkName::Kind::Raw;
  remote.host = "192.0.2.1";
  remote.port = 2000;
  const auto t0 = Clock::now();
  // Unseen is kept apart from No: the probe cannot tell, which does not mean that the server is
  // gone.
  EXPECT_EQ(probe.listens(remote), ServerProbe::Listens::Unseen);
  EXPECT_LT(elapsed_ms(t0), 500);
}

}  // namespace
