// Staying connected: a lost port is watched for and reopened when it comes back, sending nothing;
// the connection field says where the loader is.
#include "core/monitor/reconnect.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "board_session.h"
#include "core/monitor/run_control.h"
#include "core/monitor/terminal_log.h"
#include "core/serial/port_enum.h"
#include "core_reset.h"
#include "run_control_fixture.h"
#include "ser2net_server.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// The bound: "Connected" again within two seconds of the port's return.
constexpr long BACK_WITHIN_MS = 2000;

// A server on 127.0.0.1 that listens and never accepts: it only has to be there.
class Listener {
 public:
  Listener() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(fd_, 4) == 0 &&
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) == 0)
      port_ = ntohs(a.sin_port);
  }
  ~Listener() {
    if (fd_ >= 0) close(fd_);
  }
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;
  int port() const { return port_; }
  // Whether anyone connected (the watch must not).
  bool connected_to() const { return accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC) >= 0; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

class ReconnectTest : public BoardTest {
 protected:
  void TearDown() override {
    for (pid_t pid : holders_) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    BoardTest::TearDown();
  }

  std::unique_ptr<VirtualBoard> new_board(const std::string& link = "") {
    BoardOptions options;
    options.publish = false;
    options.link = link;
    auto b = std::make_unique<VirtualBoard>(options);
    EXPECT_TRUE(b->start()) << b->last_error();
    return b;
  }

  // The port named as the user would, open and reset, as after start-up.
  void use_port(const std::string& name) {
    app().portname = name;
    open_and_reset(name);
    ASSERT_TRUE(session().connected()) << last_open_error();
    ASSERT_EQ(app().board_state, BoardState::Reset);
  }

  // The board behind the port hangs up; the loader notices it in its poll.
  void lose_line(VirtualBoard& b) {
    b.command("hangup");
    ASSERT_TRUE(poll_until([] { return !session().connected(); })) << "the hang-up was not noticed";
    b.stop();
    ASSERT_EQ(app().board_state, BoardState::NotConnected);
    ASSERT_TRUE(line_watch_active());
    EXPECT_EQ(rec->connection, LINE_LOST_TEXT);
  }

  // Polls for a while: the port is not back, and the watch goes on.
  void expect_still_waiting(int ms) {
    const unsigned long writes = session().writes();
    poll_until([] { return false; }, ms);
    EXPECT_EQ(app().board_state, BoardState::NotConnected);
    EXPECT_TRUE(line_watch_active());
    EXPECT_EQ(session().writes(), writes);
  }

  // Polls until the loader is back; the time it took from now.
  long wait_back() {
    const auto since = Clock::now();
    EXPECT_TRUE(poll_until([] { return session().connected(); })) << "the port never came back";
    return elapsed_ms(since);
  }

  void expect_back_on(const std::string& name, VirtualBoard& b) {
    EXPECT_EQ(app().board_state, BoardState::Connected);
    EXPECT_EQ(rec->status, "Connected");
    EXPECT_FALSE(line_watch_active());
    EXPECT_EQ(app().portname, name);
    EXPECT_EQ(rec->connection, name + " 38400 8N2");
    // Nothing was sent: a program on the board may be running.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(b.received(), "");
  }

  // A live process id other than ours, for a board "published again". Made before any board
  // starts: a child holds copies of the descriptors open at the fork, and a terminal's master
  // held by it would never hang up.
  pid_t holder() {
    pid_t pid = fork();
    if (pid == 0) {
      for (int fd = 3; fd < 1024; ++fd) close(fd);
      pause();
      _exit(0);
    }
    holders_.push_back(pid);
    return pid;
  }

  test_support::TempDir dir_{"trelliq-reconnect"};
  std::vector<pid_t> holders_;
};

TEST_F(ReconnectTest, ANewBoardOnTheSameLinkPathIsPickedUpAndItsTextShown) {
  const std::string link = dir_.path() + "/trelliq0";
  auto first = new_board(link);
  ASSERT_NO_FATAL_FAILURE(use_port(link));
  EXPECT_EQ(rec->connection, link + " 38400 8N2");
  session().terminal.active = true;
  app().debug = 1;
  testing::internal::CaptureStdout();
  ASSERT_NO_FATAL_FAILURE(lose_line(*first));
  first.reset();
  expect_still_waiting(1200);

  auto second = new_board(link);
  const long ms = wait_back();
  std::fflush(stdout);
  const std::string traced = testing::internal::GetCapturedStdout();
  app().debug = 0;
  EXPECT_LE(ms, BACK_WITHIN_MS);
  expect_back_on(link, *second);
  // One line for the loss, one for the return, and nothing else.
  EXPECT_EQ(rec->views[View::Terminal].substr(rec->views[View::Terminal].find("[line lost: ")),
            "[line lost: " + session().lost_reason() + "]\n[line back: " + link + "]\n");
  // The trace has the watch and the return, not every try.
  EXPECT_NE(traced.find("port: line lost: "), std::string::npos) << traced;
  EXPECT_NE(traced.find("line_watch(): waiting for \"" + link + "\" to come back\n"), std::string::npos)
      << traced;
  EXPECT_NE(traced.find("line_watch(): line back: \"" + link + "\""), std::string::npos) << traced;
  EXPECT_EQ(traced.find("get_avail_ports"), std::string::npos) << traced;

  // The terminal goes on with what the new board says.
  second->command("announce hello from the second board\\r\\n");
  EXPECT_TRUE(poll_until([&] {
    return rec->views[View::Terminal].find("hello from the second board\r\n") != std::string::npos;
  })) << rec->views[View::Terminal];
}

TEST_F(ReconnectTest, ABoardPublishedAgainUnderItsNameWithANewPidIsPickedUp) {
  const std::string published = runtime_port_dir();
  fs::create_directories(published);
  fs::permissions(published, fs::perms::owner_all, fs::perm_options::replace);
  const pid_t old_pid = holder(), other_pid = holder(), new_pid = holder();
  auto first = new_board();
  const std::string name = test_support::test_board_name();
  const std::string old_link = published + "/" + name + "." + std::to_string(old_pid);
  fs::create_symlink(first->slave_path(), old_link);
  get_avail_ports();
  ASSERT_NO_FATAL_FAILURE(use_port(old_link));
  ASSERT_NO_FATAL_FAILURE(lose_line(*first));
  first.reset();
  fs::remove(old_link);

  // Another board under another name is not the one the loader lost.
  auto stranger = new_board();
  fs::create_symlink(stranger->slave_path(), published + "/other." + std::to_string(other_pid));
  expect_still_waiting(1200);

  auto second = new_board();
  const std::string new_link = published + "/" + name + "." + std::to_string(new_pid);
  fs::create_symlink(second->slave_path(), new_link);
  EXPECT_LE(wait_back(), BACK_WITHIN_MS);
  expect_back_on(new_link, *second);
  EXPECT_EQ(stranger->received(), "");
}

// trelliq-sim as its own process, with commands on its standard input and its log in a file.
class SimChild {
 public:
  explicit SimChild(const std::vector<std::string>& args) {
    int in[2];
    if (pipe2(in, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv{const_cast<char*>(TRELLIQ_SIM_BIN)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, TRELLIQ_SIM_BIN, &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    in_ = in[1];
  }
  ~SimChild() { end(); }
  SimChild(const SimChild&) = delete;
  SimChild& operator=(const SimChild&) = delete;

  pid_t pid() const { return pid_; }
  void type(const std::string& line) { [[maybe_unused]] ssize_t n = write(in_, line.data(), line.size()); }
  // SIGTERM: the board stops, takes its link back and closes its terminal, as a user's Ctrl-C does.
  void end() {
    if (in_ >= 0) close(in_);
    in_ = -1;
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int in_ = -1;
};

// The published link of the board named name, once it is there.
std::string published_link_of(const std::string& name, pid_t pid) {
  const std::string link = runtime_port_dir() + "/" + name + "." + std::to_string(pid);
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (Clock::now() < deadline) {
    if (!published_link_target(link).empty()) return link;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return {};
}

TEST_F(ReconnectTest, TrelliqSimStartedAgainUnderItsNameIsPickedUp) {
  const std::string name = test_support::test_board_name();
  const std::string log = dir_.path() + "/second.log";
  auto first = std::make_unique<SimChild>(std::vector<std::string>{"--name", name});
  const std::string old_link = published_link_of(name, first->pid());
  ASSERT_FALSE(old_link.empty()) << "the first board did not publish its port";
  get_avail_ports();
  ASSERT_NO_FATAL_FAILURE(use_port(old_link));
  session().terminal.active = true;

  first->end();
  ASSERT_TRUE(poll_until([] { return line_watch_active(); })) << "the end of the board was not noticed";
  EXPECT_EQ(app().board_state, BoardState::NotConnected);
  expect_still_waiting(600);

  SimChild second({"--name", name, "--log", log});
  const std::string new_link = published_link_of(name, second.pid());
  ASSERT_FALSE(new_link.empty()) << "the second board did not publish its port";
  EXPECT_NE(new_link, old_link);
  EXPECT_LE(wait_back(), BACK_WITHIN_MS);
  EXPECT_EQ(app().board_state, BoardState::Connected);
  EXPECT_EQ(app().portname, new_link);
  EXPECT_NE(rec->views[View::Terminal].find("[line back: " + new_link + "]\n"), std::string::npos);

  second.type("announce from the new board\\r\\n\n");
  EXPECT_TRUE(poll_until([&] {
    return rec->views[View::Terminal].find("from the new board\r\n") != std::string::npos;
  })) << rec->views[View::Terminal];
  second.end();
  // The new board's log holds what it sent and nothing it received: the loader sent nothing.
  const std::string text = file_text(log);
  EXPECT_NE(text.find(" tx \"from the new board\\r\\n\""), std::string::npos) << text;
  EXPECT_EQ(text.find(" rx "), std::string::npos) << text;
}

TEST_F(ReconnectTest, AByIdLinkThatComesBackPointingAtAnotherTerminalIsFollowed) {
  const std::string by_id = dir_.path() + "/usb-Maker_USB_UART_A1B2-if00-port0";
  auto first = new_board();
  auto second = new_board();  // started now, so its terminal is another one
  ASSERT_NE(second->slave_path(), first->slave_path());
  fs::create_symlink(first->slave_path(), by_id);
  ASSERT_NO_FATAL_FAILURE(use_port(by_id));
  ASSERT_NO_FATAL_FAILURE(lose_line(*first));
  first.reset();
  fs::remove(by_id);  // the adapter is pulled: its link goes with it
  expect_still_waiting(1200);

  fs::create_symlink(second->slave_path(), by_id);  // plugged in again, now another node
  EXPECT_LE(wait_back(), BACK_WITHIN_MS);
  expect_back_on(by_id, *second);
}

TEST_F(ReconnectTest, APortThatNeverComesBackLeavesTheLoaderUsableAndIdle) {
  const std::string link = dir_.path() + "/trelliq0";
  auto first = new_board(link);
  ASSERT_NO_FATAL_FAILURE(use_port(link));
  ASSERT_NO_FATAL_FAILURE(lose_line(*first));
  const unsigned long tries = session().watch.tries;
  const auto since = Clock::now();
  expect_still_waiting(1600);
  // About twice a second, never more: the watch does not spin.
  const unsigned long made = session().watch.tries - tries;
  EXPECT_GE(made, 1u);
  EXPECT_LE(made, static_cast<unsigned long>(elapsed_ms(since) / 500 + 1));
  EXPECT_EQ(rec->connection, LINE_LOST_TEXT);

  // An operation the user starts tries the port once and reports as it does with no port.
  rec->clear();
  const unsigned long before = session().watch.tries;
  do_connect();
  EXPECT_EQ(session().watch.tries, before + 1);
  EXPECT_EQ(rec->events_starting("message_box"),
            std::vector<std::string>{"message_box Main|ERROR do_connect()|Cannot connect to Trelliq!"});
  EXPECT_EQ(app().board_state, BoardState::NotConnected);
  EXPECT_TRUE(line_watch_active());

  // Choosing a port ends the watch.
  auto other = new_board();
  app().portname = other->slave_path();
  open_and_reset(app().portname);
  EXPECT_FALSE(line_watch_active());
  EXPECT_EQ(app().board_state, BoardState::Reset);
  EXPECT_EQ(rec->connection, other->slave_path() + " 38400 8N2");
}

TEST_F(ReconnectTest, AnOperationStartedWhileWaitingFindsAPortThatIsBack) {
  const std::string link = dir_.path() + "/trelliq0";
  auto first = new_board(link);
  ASSERT_NO_FATAL_FAILURE(use_port(link));
  ASSERT_NO_FATAL_FAILURE(lose_line(*first));
  first.reset();
  auto second = new_board(link);
  // No poll has run since: the user's Connect opens the port itself, then probes.
  do_connect();
  EXPECT_EQ(app().board_state, BoardState::Connected);
  EXPECT_FALSE(line_watch_active());
  EXPECT_TRUE(second->wait_received("xy\n", 5000));
  EXPECT_EQ(second->received(), "xy\n");
}

// A server that closed the line: when it still listens it handed the line to another client, and
// the watch stops without a connection of its own; one that stopped listening is watched for; one
// elsewhere, which cannot be looked at without connecting, is left to the user's next operation.
TEST_F(ReconnectTest, AServerThatClosedTheLineIsWatchedOnlyOnceItStoppedListening) {
  session().terminal.active = true;
  {
    Listener listener;
    ASSERT_NE(listener.port(), 0);
    app().portname = "socket://127.0.0.1:" + std::to_string(listener.port());
    start_line_watch(true);
    EXPECT_TRUE(line_watch_active());
    EXPECT_TRUE(poll_until(line_taken));
    EXPECT_FALSE(line_watch_active());
    EXPECT_FALSE(session().scheduled(SessionTimer::LineWatch)) << "nothing left to do until the user acts";
    EXPECT_EQ(rec->connection, "taken by another client of " + app().portname);
    EXPECT_EQ(rec->views[View::Terminal], "[line taken: another client of the server took the board]\n");
    EXPECT_FALSE(listener.connected_to());
  }
  {
    rec->views.clear();
    const int nobody = free_tcp_port();
    ASSERT_NE(nobody, 0);
    app().portname = "rfc2217://127.0.0.1:" + std::to_string(nobody);
    start_line_watch(true);
    poll_until([] { return false; }, 1200);
    EXPECT_TRUE(line_watch_active());
    EXPECT_FALSE(line_taken());
    EXPECT_EQ(rec->connection, LINE_LOST_TEXT);
    EXPECT_EQ(rec->views[View::Terminal], "");
  }
  {
    app().portname = "socket://192.0.2.1:2000";
    start_line_watch(true);
    const auto since = Clock::now();
    EXPECT_TRUE(poll_until(line_taken));
    EXPECT_LT(elapsed_ms(since), 1500) << "no connect was waited for";
    EXPECT_EQ(rec->connection, "taken by another client of socket://192.0.2.1:2000");
  }
  // Choosing a port ends it as it ends the watch.
  stop_line_watch();
  EXPECT_FALSE(line_taken());
  EXPECT_EQ(rec->connection, "socket://192.0.2.1:2000 not open");
}

TEST_F(ReconnectTest, TheConnectionFieldInEachState) {
  auto b = new_board();
  Listener listener;
  ASSERT_NE(listener.port(), 0);
  struct Case {
    const char* state;
    std::function<void()> enter;
    std::string text;
  };
  const std::string port = b->slave_path();
  const Case cases[] = {
      {"offline",
       [] {
         go_offline();
         open_and_reset("/dev/ttyUSB0");
       },
       "offline"},
      {"port open", [&] { open_and_reset(port); }, port + " 38400 8N2"},
      {"open failed",
       [] {
         app().portname = "/dev/ttyNOSUCH7";
         open_and_reset(app().portname);
       },
       "/dev/ttyNOSUCH7 not open"},
      {"waiting",
       [&] {
         open_and_reset(port);
         session().close_port();
         start_line_watch();
       },
       LINE_LOST_TEXT},
      {"taken by another client",
       [&] {
         app().portname = "socket://127.0.0.1:" + std::to_string(listener.port());
         start_line_watch(true);
         line_watch_tick();
       },
       "taken by another client of socket://127.0.0.1:" + std::to_string(listener.port())},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    if (session().connected()) session().close_port();
    reset_core();
    rec->connection.clear();
    app().portname = port;
    c.enter();
    EXPECT_EQ(connection_text(), c.text);
    EXPECT_EQ(rec->connection, c.text);
  }
  // Offline there is nothing to watch.
  reset_core();
  go_offline();
  start_line_watch();
  EXPECT_FALSE(line_watch_active());
}

}  // namespace

namespace {

// The terminal's log is closed while the line is lost and goes on, appending, once it is back.
TEST_F(ReconnectTest, TheTerminalsLogGoesOnWhenTheLineComesBack) {
  const std::string link = dir_.path() + "/trelliq0";
  const std::string log = dir_.path() + "/term.log";
  auto first = new_board(link);
  ASSERT_NO_FATAL_FAILURE(use_port(link));
  session().terminal.active = true;
  ASSERT_TRUE(start_terminal_log(log, LogMode::Replace));
  first->command("announce before\\r\\n");
  ASSERT_TRUE(poll_until([&] { return file_text(log) == "before\r\n"; })) << file_text(log);

  first->command("hangup");
  ASSERT_TRUE(poll_until([] { return !session().connected(); }));
  EXPECT_TRUE(session().terminal.log.paused());
  EXPECT_EQ(rec->connection, std::string(LINE_LOST_TEXT) + ", logging to term.log");
  first.reset();

  auto second = new_board(link);
  ASSERT_TRUE(poll_until([] { return session().connected(); })) << "the port never came back";
  EXPECT_FALSE(session().terminal.log.paused());
  EXPECT_EQ(rec->connection, link + " 38400 8N2, logging to term.log");
  second->command("announce after\\r\\n");
  ASSERT_TRUE(poll_until([&] { return file_text(log) == "before\r\nafter\r\n"; })) << file_text(log);
}

}  // namespace
