// Opening and closing ports: line settings, exclusive use, restored settings, name lookup.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "child_process.h"
#include "core/serial/port_holder.h"
#include "port_fixture.h"
#include "core_reset.h"
#include "core/serial/port_names.h"
#include "core/serial/termios_port.h"
#include "temp_dir.h"
#include "virtual_board.h"

using test_support::ScopedRuntimeDir;
using test_support::TempDir;

namespace fs = std::filesystem;

namespace {

// The cast keeps a negative value printable: -1 becomes 0xffffffff, the form a handle has in the
// close_port() trace.
std::string hex(int v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%x", static_cast<unsigned>(v));
  return buf;
}

}  // namespace

TEST_F(PortTest, OpenAppliesTheLineSettings) {
  // Terminal settings belong to the device and not to a descriptor, so this second descriptor
  // shows what open_port() set through its own.
  int slave = pty.open_slave();
  ASSERT_GE(slave, 0);
  open_pty();

  termios t{};
  ASSERT_EQ(tcgetattr(slave, &t), 0);
  EXPECT_EQ(cfgetispeed(&t), B38400);
  EXPECT_EQ(cfgetospeed(&t), B38400);
  // The character size is a field of two bits, so it is compared whole: CS6 and CS7 each share a
  // bit with CS8 and would pass a plain flag test.
  EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_TRUE(t.c_cflag & CSTOPB);
  EXPECT_FALSE(t.c_cflag & PARENB);
  EXPECT_TRUE(t.c_cflag & CREAD);
  EXPECT_TRUE(t.c_cflag & CLOCAL);
  EXPECT_FALSE(t.c_cflag & CRTSCTS);
  // Each of these would alter, drop or act on received bytes: ICRNL turns a carriage return into a
  // line feed, ISTRIP clears the top bit, and IXON takes 0x11 and 0x13 as flow control.
  for (tcflag_t f : {ICRNL, INLCR, IGNCR, ISTRIP, INPCK, PARMRK, IXON, IXOFF, IXANY, IGNPAR})
    EXPECT_FALSE(t.c_iflag & f) << "input flag " << std::oct << f;
  // Output processing could send a line feed as carriage return and line feed, so the board would
  // get bytes that were not written.
  EXPECT_FALSE(t.c_oflag & OPOST);
  for (tcflag_t f : {ICANON, ECHO, ISIG, IEXTEN})
    EXPECT_FALSE(t.c_lflag & f) << "local flag " << std::oct << f;
  // With both at zero a read returns at once with what is there, even when that is nothing;
  // waiting is left to wait_readable().
  EXPECT_EQ(t.c_cc[VMIN], 0);
  EXPECT_EQ(t.c_cc[VTIME], 0);

  int fd = session().descriptor();
  // Two different flag sets: O_NONBLOCK belongs to the open file and is read with F_GETFL, while
  // close-on-exec belongs to the descriptor and is read with F_GETFD. The latter keeps a program
  // started later from inheriting the port.
  EXPECT_TRUE(fcntl(fd, F_GETFL) & O_NONBLOCK);
  EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC);
  EXPECT_EQ(session().handle_value(), fd);
}

TEST_F(PortTest, RawModePassesEveryByteThrough) {
  open_pty();
  // The length is given because the text holds a zero byte that would end it after four. The
  // others are bytes a cooked terminal treats specially: 0x03 interrupts, 0x11 and 0x13 control
  // the flow, 0x7f erases, and 0xff can be doubled by parity marking.
  const std::string bytes("a\r\nb\0\x03\x11\x13\x7f\xff", 10);
  ASSERT_TRUE(pty.send(bytes));
  ASSERT_TRUE(wait_waiting(static_cast<int>(bytes.size())));
  char buf[32];
  ASSERT_EQ(session().read(buf, sizeof buf), static_cast<long>(bytes.size()));
  EXPECT_EQ(std::string(buf, bytes.size()), bytes);

  const std::string out("x\ny\r\0", 5);
  ASSERT_EQ(test_write(out.data(), out.size()), 5);
  EXPECT_EQ(pty.received(), out);
}

TEST_F(PortTest, BytesLeftOnTheLineBeforeTheOpenAreDropped) {
  // An earlier program left an answer unread: it must not reach our first exchange.
  int other = pty.open_slave();
  ASSERT_GE(other, 0);
  // In cooked mode only finished lines count as waiting, so the line end in this text is what lets
  // the loop below see it.
  ASSERT_TRUE(pty.send("stale answer\r\n# "));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  int waiting = 0;
  // wait_waiting() looks at the session's port, which is not open yet, so the other descriptor is
  // polled instead. A failing ioctl counts as nothing waiting, and the deadline ends the loop
  // either way.
  while ((ioctl(other, FIONREAD, &waiting) != 0 || waiting == 0) &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_GT(waiting, 0) << "the stale bytes never reached the line";

  open_pty();
  ASSERT_TRUE(pty.send("fresh"));
  ASSERT_TRUE(wait_waiting(5));
  char buf[64];
  long n = session().read(buf, sizeof buf);
  ASSERT_GT(n, 0);
  EXPECT_EQ(std::string(buf, static_cast<std::size_t>(n)), "fresh");
}

TEST_F(PortTest, PortHeldByAnotherProgramIsBusy) {
  // Another program's open of the device, holding the lock as we would.
  int other = open(pty.slave_path().c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(other, 0);
  // A flock lock belongs to the open file and not to the process, so this second open in the same
  // process conflicts with open_port() just as another program's would.
  ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);

  app().debug = 1;
  testing::internal::CaptureStdout();
  const bool h = open_port(pty.slave_path());
  // Saved at once, because fetching the capture and closing the descriptor may both change errno.
  int err = errno;
  std::string out = testing::internal::GetCapturedStdout();
  close(other);

  EXPECT_FALSE(h);
  EXPECT_EQ(err, EBUSY);
  EXPECT_NE(last_open_error().find("busy"), std::string::npos) << last_open_error();
  EXPECT_NE(last_open_error().find(pty.slave_path()), std::string::npos) << last_open_error();
  EXPECT_EQ(out, "open_port(): opening \"" + pty.slave_path() + "\" ... ERROR\n");
}

// Another program of its own name holds the port, as a terminal program does: the busy message
// names it by what /proc says.
TEST_F(PortTest, BusyPortNamesTheProgramThatHoldsIt) {
  int ready[2];
  ASSERT_EQ(pipe2(ready, O_CLOEXEC), 0);
  // Built before the fork, so the child has no string to allocate.
  const std::string path = pty.slave_path();
  const pid_t holder = fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    // Only what is safe after fork in a program with threads.
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY);
    // The exit closes the child's end of the pipe. As the parent has closed its own write end by
    // then, its read returns 0 and the test fails instead of hanging.
    if (fd < 0 || flock(fd, LOCK_EX | LOCK_NB) != 0) _exit(1);
    // The name is set before the ready byte is sent, so /proc already shows it when the parent
    // goes on to open the port.
    prctl(PR_SET_NAME, "termholder", 0, 0, 0);
    (void)!write(ready[1], "r", 1);
    // The child has to stay alive, since its end would close the descriptor and release the lock;
    // the parent kills it.
    for (;;) pause();
  }
  close(ready[1]);
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1) << "the holder did not take the port";
  close(ready[0]);

  const bool h = open_port(path);
  const int err = errno;
  const std::string reason = last_open_error();
  kill(holder, SIGKILL);
  // Reaping matters: until then the killed child remains as a zombie with an entry in /proc, and
  // the last check below needs it to be gone.
  waitpid(holder, nullptr, 0);

  EXPECT_FALSE(h);
  EXPECT_EQ(err, EBUSY);
  EXPECT_EQ(reason, path + " is busy: termholder (process " + std::to_string(holder) + ") is using it");
  EXPECT_EQ(port_holder(path), "") << "a holder that has ended holds nothing";
}

// The lock file a serial program leaves (LCK..NAME, its process id as text or as four bytes)
// names the holder when that process still runs; a stale or strange one names nobody.
TEST(PortHolder, ByItsLockFile) {
  TempDir locks{"trelliq-locks"};
  Child sleeper = Child::spawn({"/bin/sleep", "30"});
  ASSERT_TRUE(sleeper.ok());
  // Our own process id is a running process, but never the holder.
  const pid_t self = getpid();
  // A child that ends at once and is reaped gives a process id that was real but no longer runs,
  // which is what a stale lock file holds.
  pid_t gone = fork();
  if (gone == 0) _exit(0);
  waitpid(gone, nullptr, 0);
  const pid_t sleep_pid = sleeper.pid();
  // Between its fork and its exec the child still bears this program's name.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The stream is opened anew at each call, so the loop below sees the name change when the
  // child's exec takes place.
  auto comm = [&] {
    std::string name;
    std::getline(std::ifstream("/proc/" + std::to_string(sleep_pid) + "/comm"), name);
    return name;
  };
  while (comm() != "sleep" && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_EQ(comm(), "sleep");
  std::int32_t binary = sleep_pid;
  char text[16];
  // The text form is padded with blanks to ten columns: process 1234 gives six blanks, the digits
  // and a line feed. The reader must therefore skip leading blanks.
  std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(sleep_pid));

  struct Case {
    const char* name;
    std::string content;
    std::string holder;
  };
  const std::string by_sleep = "sleep (process " + std::to_string(sleep_pid) + ")";
  const Case cases[] = {
      {"text", text, by_sleep},
      {"four bytes", std::string(reinterpret_cast<const char*>(&binary), sizeof binary), by_sleep},
      {"stale", std::to_string(gone) + "\n", ""},
      {"this process", std::to_string(self) + "\n", ""},
      {"not a number", "picocom\n", ""},
      {"empty", "", ""},
      {"too long", std::string(100, '1'), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The stream is a temporary that closes at the end of the statement, so the content is on file
    // before port_holder() reads it. Truncating keeps a longer earlier case from showing through.
    std::ofstream(locks.path() + "/LCK..ttyUSB7", std::ios::binary | std::ios::trunc) << c.content;
    // The first directory does not exist, so the search must go on to the second to find the
    // holder.
    EXPECT_EQ(port_holder("/dev/ttyUSB7", {"/nonexistent", locks.path()}), c.holder);
  }
  fs::remove(locks.path() + "/LCK..ttyUSB7");
  EXPECT_EQ(port_holder("/dev/ttyUSB7", {locks.path()}), "") << "no lock file";
  sleeper.signal(SIGKILL);
  sleeper.wait();
}

TEST_F(PortTest, SecondOpenOfAnOpenPortIsBusy) {
  open_pty();
  // Calls the opener directly, past the session and its own port, so the refusal has to come from
  // the device being in use. The open_port() below goes through the session instead.
  PortOpenResult second = open_termios_port(pty.slave_path());
  EXPECT_EQ(second.port, nullptr);
  EXPECT_EQ(second.error, EBUSY);
  EXPECT_NE(second.reason.find("busy"), std::string::npos) << second.reason;

  // Only one port is open at a time; the first one stays usable.
  EXPECT_FALSE(open_port(pty.slave_path()));
  EXPECT_EQ(errno, EBUSY);
  ASSERT_EQ(test_write("ok", 2), 2);
  EXPECT_EQ(pty.received(), "ok");
}

TEST_F(PortTest, CloseRestoresTheDevicesSettings) {
  // Held across the open and the close, so the settings can be read before and after through the
  // same descriptor.
  int slave = pty.open_slave();
  ASSERT_GE(slave, 0);
  termios before{};
  ASSERT_EQ(tcgetattr(slave, &before), 0);
  ASSERT_TRUE(before.c_lflag & ICANON);  // a fresh terminal is cooked, so the change is visible

  app().debug = 1;
  testing::internal::CaptureStdout();
  open_pty();
  // Taken while the port is open, because both trace lines must show this number and the session
  // has no port after the close.
  const int fd = session().handle_value();
  EXPECT_EQ(session().close_port(), 0);
  std::string out = testing::internal::GetCapturedStdout();
  
  termios after{};
  ASSERT_EQ(tcgetattr(slave, &after), 0);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(after.c_cflag, before.c_cflag);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(cfgetospeed(&after), cfgetospeed(&before));
  EXPECT_EQ(after.c_cc[VMIN], before.c_cc[VMIN]);
  EXPECT_EQ(after.c_cc[VTIME], before.c_cc[VTIME]);
  EXPECT_EQ(out, "open_port(): opening \"" + pty.slave_path() + "\" ... OK, hport=" + hex(fd) +
                     "\nclose_port(): hport=" + hex(fd) + " ... OK\n");

  // Closed means free again.
  app().debug = 0;
  open_pty();
}

TEST_F(PortTest, NamesAreFoundExactlyThenIgnoringCaseThenByDevice) {
  TempDir dir{"trelliq-port"};
  ASSERT_FALSE(dir.path().empty());
  const std::string upper = dir.link("ttyQ0", pty.slave_path());
  const std::string other = dir.link("ttyq0", "/dev/null");
  const std::string by_id = dir.link("usb-Maker_Board-if00", pty.slave_path());
  // The row order is chosen to tell the rules apart. "ttyq0" in row 0 matches "ttyQ0" ignoring
  // case, so an exact search for "ttyQ0" that gives 1 shows that exact names go first, while
  // "TTYQ0" fits both rows and gives the first, 0.
  app().port_table = {
      PortEntry{.name = other, .device = "/dev/null"},
      PortEntry{.name = upper, .device = pty.slave_path()},
  };

  struct Case {
    std::string name;
    int row;
  };
  const Case cases[] = {
      {upper, 1},                     // exact
      {other, 0},                     // exact beats a match ignoring case
      {dir.path() + "/TTYQ0", 0},     // ignoring case: the first such row
      {by_id, 1},                     // by the device it resolves to
      {pty.slave_path(), 1},          // the device itself
      {dir.path() + "/missing", -1},  // resolves to nothing
      {"", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(find_port_row(c.name), c.row) << c.name;

  // A by-id-style link that names the row's device is opened and traced by its own name, so a
  // re-plugged adapter is found again under it.
  app().debug = 1;
  testing::internal::CaptureStdout();
  open_port(by_id);
  std::string out = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(session().connected()) << last_open_error();
  // A search limited to position 0 tests for a prefix; the descriptor after it is not known
  // beforehand.
  EXPECT_EQ(out.rfind("open_port(): opening \"" + by_id + "\" ... OK, hport=", 0), 0u) << out;
  ASSERT_EQ(test_write("x", 1), 1);
  EXPECT_EQ(pty.received(), "x");
}

TEST_F(PortTest, ALinkOfAPublishedBoardIsOpenedByItsOwnName) {
  ScopedRuntimeDir runtime{"trelliq-port"};
  TempDir dir{"trelliq-port"};
  BoardOptions options;
  options.name = test_support::test_board_name();
  options.link = dir.path() + "/trelliq0";
  VirtualBoard board(options);
  ASSERT_TRUE(board.start()) << board.last_error();
  ASSERT_FALSE(board.published_path().empty());
  // Must follow the start of the board, since the list has to be taken while its published name
  // exists.
  get_avail_ports();
  const int row = find_port_row(board.published_path());
  ASSERT_GE(row, 0);
  EXPECT_EQ(find_port_row(options.link), row) << "the lookup still finds the published row";

  app().debug = 1;
  testing::internal::CaptureStdout();
  open_port(options.link);
  std::string out = testing::internal::GetCapturedStdout();
  app().debug = 0;
  ASSERT_TRUE(session().connected()) << last_open_error();
  EXPECT_EQ(out.rfind("open_port(): opening \"" + options.link + "\" ... OK, hport=", 0), 0u) << out;
  ASSERT_EQ(test_write("xy\n", 3), 3);
  EXPECT_TRUE(board.wait_received("xy\n", 5000)) << board.received();
  // With this port still open, the next open could be refused as busy and not for the missing
  // publication.
  session().close_port();
  
  // A link to the board's terminal whose publication has ended is not opened as that board.
  app().port_table[static_cast<std::size_t>(row)].name = runtime.path() + "/trelliq/gone.1";
  EXPECT_FALSE(open_port(options.link));
  EXPECT_EQ(errno, ENOENT);
}

TEST_F(PortTest, PseudoTerminalOutsideTheTableOpens) {
  // With an empty table no row can match, so the open has to work from the path alone.
  ASSERT_TRUE(app().port_table.empty());
  open_pty();
  ASSERT_TRUE(pty.send("hi"));
  ASSERT_TRUE(wait_waiting(2));
  char buf[8];
  EXPECT_EQ(session().read(buf, sizeof buf), 2);
}

// What the path is decides the reason the user reads; the trace stays the port list's.
TEST_F(PortTest, UnknownNamesThatAreNoPseudoTerminalSayWhatThePathIs) {
  TempDir dir{"trelliq-port"};
  std::ofstream(dir.path() + "/plain") << "not a device";
  const std::string fifo = dir.path() + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::string name;
    int err;
    std::string reason;
  };
  const std::string nothing = dir.path() + "/nothing";
  // Paths that exist but are no terminal give ENOTTY, whether device, file, directory or FIFO,
  // while names that lead nowhere give ENOENT. The trace is the same for both groups, so errno and
  // the reason are what separate them.
  const Case cases[] = {
      {"/dev/null", ENOTTY, "\"/dev/null\" is not a terminal device"},
      {dir.path() + "/plain", ENOTTY, "\"" + dir.path() + "/plain\" is not a terminal device"},
      {dir.path(), ENOTTY, "\"" + dir.path() + "\" is not a terminal device"},
      {fifo, ENOTTY, "\"" + fifo + "\" is not a terminal device"},
      {nothing, ENOENT, "cannot open \"" + nothing + "\": No such file or directory"},
      {"COM1", ENOENT, "cannot open \"COM1\": No such file or directory"},
      {"", ENOENT, "cannot open \"\": No such file or directory"},
  };
  app().debug = 1;
  for (const Case& c : cases) {
    testing::internal::CaptureStdout();
    errno = 0;
    const bool h = open_port(c.name);
    int err = errno;
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(h) << c.name;
    EXPECT_EQ(err, c.err) << c.name;
    EXPECT_EQ(out, "open_port(): could not find \"" + c.name + "\" in port list\n");
    EXPECT_EQ(last_open_error(), c.reason);
  }
}

TEST(AccessHint, NamesTheGroupOnlyWhenItCanOpenTheDevice) {
  struct stat st {};
  st.st_gid = 0;
  st.st_mode = S_IFCHR | 0600;  // root:root 0600: no group can open it
  EXPECT_EQ(access_hint(st), "");
  // The group may read but not write here, and a port needs both, so joining the group would not
  // help and no hint is given. With 0660 it would.
  st.st_mode = S_IFCHR | 0640;
  EXPECT_EQ(access_hint(st), "");
  st.st_mode = S_IFCHR | 0660;
  EXPECT_EQ(access_hint(st),
            "your user must be in the group \"root\" that owns the device: sudo adduser $USER root, then log "
            "in again");
}

TEST_F(PortTest, OpenFailuresTellTheirCause) {
  TempDir dir{"trelliq-port"};
  const std::string plain = dir.path() + "/plain";
  std::ofstream(plain) << "not a terminal";
  const std::string gone = dir.path() + "/ttyGONE0";
  // Both names are in the table, so these opens get past the lookup and fail later: the first at
  // opening the path, the second at configuring a file that did open. Hence the trace says
  // "opening" and not "could not find".
  app().port_table = {PortEntry{.name = gone}, PortEntry{.name = plain, .device = plain}};

  struct Case {
    std::string name;
    std::string trace_end;
    int err;
  };
  const Case cases[] = {
      {gone, "ERROR\n", ENOENT},
      {plain, "cannot set configuration\n", ENOTTY},
  };
  // Runs parallel to cases and is indexed by the position of c in that array, so the two must keep
  // the same order and the loop must take c by reference.
  const std::string reasons[] = {"cannot open " + gone + ": No such file or directory",
                                 plain + " is not a terminal device"};
  app().debug = 1;
  for (const Case& c : cases) {
    testing::internal::CaptureStdout();
    const bool h = open_port(c.name);
    int err = errno;
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(h) << c.name;
    EXPECT_EQ(err, c.err) << c.name;
    EXPECT_EQ(out, "open_port(): opening \"" + c.name + "\" ... " + c.trace_end);
    EXPECT_EQ(last_open_error(), reasons[&c - cases]);
  }
  // A failed open leaves nothing open.
  EXPECT_FALSE(session().has_port());
  app().debug = 0;
  open_pty();
}

// 100 is 0x64, the handle value the offline port shows in its close trace. A real descriptor with
// that number must still be written to and closed as a device.
TEST_F(PortTest, DescriptorHundredIsADeviceNotOffline) {
  // Fill the descriptors below 100 so the port gets exactly 100.
  std::vector<int> fillers;
  // open() gives the lowest free descriptor, so once 99 is taken the next one is 100. If the limit
  // is reached early, or 99 was in use before, the last filler is not 99 and the test is skipped.
  for (;;) {
    int fd = open("/dev/null", O_RDONLY);
    if (fd < 0) break;
    fillers.push_back(fd);
    if (fd >= 99) break;
  }
  if (fillers.empty() || fillers.back() != 99) {
    for (int fd : fillers) close(fd);
    GTEST_SKIP() << "descriptor 100 is not the next free one here";
  }
  open_pty();
  // Released only after the port is open; sooner, the port would get a lower number.
  for (int fd : fillers) close(fd);

  EXPECT_EQ(session().handle_value(), 100);
  EXPECT_FALSE(session().offline());
  ASSERT_EQ(test_write("z", 1), 1);
  EXPECT_EQ(pty.received(), "z");
  EXPECT_EQ(session().close_port(), 0);
  }
