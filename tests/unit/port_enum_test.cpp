// Port enumeration: natural order, the system's ttys, published virtual boards.
#include "core/serial/port_enum.h"
#include "core_reset.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>

#include "port_fixture.h"
#include "core/serial/port_names.h"
#include "temp_dir.h"

using test_support::ScopedRuntimeDir;
using test_support::TempDir;

namespace fs = std::filesystem;

namespace {

// XDG_RUNTIME_DIR of the test's own, so parallel tests never see each other's boards.
class RuntimeDirTest : public PortTest {
 protected:
  // The runtime member is built before SetUp runs, so runtime_port_dir() already answers with a
  // path under the test's own directory.
  void SetUp() override {
    PortTest::SetUp();
    ASSERT_FALSE(runtime.path().empty());
    dir = runtime_port_dir();
    fs::create_directories(dir);
    // Set explicitly because the process's umask may leave the directory writable by others, and
    // such a directory is not listed at all.
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace);
  }

  // Creates a link as a virtual board does and returns its path. The target need not exist, which
  // lets tests make dangling links.
  std::string publish(const std::string& file, const std::string& target) const {
    std::string p = dir + "/" + file;
    fs::create_symlink(target, p);
    return p;
  }

  // Returns null when no row has this name. The pointer refers into the port table, so it must not
  // be used after the table has been rebuilt.
  const PortEntry* row_named(const std::string& name) const {
    for (const PortEntry& e : app().port_table)
      if (e.name == name) return &e;
    return nullptr;
  }

  ScopedRuntimeDir runtime{"trelliq-enum"};
  std::string dir;
};

// A process id that no process has: a child that has already been reaped.
pid_t dead_pid() {
  pid_t pid = fork();
  // _exit skips the exit handlers and stream flushes inherited from the test process, which must
  // not run twice.
  if (pid == 0) _exit(0);
  // Until it is reaped, an ended child still occupies its process id and would look alive to a
  // check by signal.
  waitpid(pid, nullptr, 0);
  return pid;
}

// Looks at the link itself. A check that follows links would call a dangling one missing even
// though nobody removed it.
bool exists_no_follow(const std::string& p) {
  std::error_code ec;
  return fs::symlink_status(p, ec).type() != fs::file_type::not_found;
}

}  // namespace

// Kinds are grouped by their text first, ACM before S before USB, and the number orders the ports
// within each group.
TEST(PortNames, NaturalOrder) {
  std::vector<PortEntry> rows;
  for (const char* n :
       {"/dev/ttyUSB10", "/dev/ttyS0", "/dev/ttyUSB1", "/dev/ttyACM1", "/dev/ttyUSB0", "/dev/ttyACM0"})
    rows.push_back(PortEntry{.name = n, .number = port_number(n), .device = n});
  sort_ports(rows);
  std::vector<std::string> names;
  for (const PortEntry& e : rows) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{"/dev/ttyACM0", "/dev/ttyACM1", "/dev/ttyS0", "/dev/ttyUSB0",
                                             "/dev/ttyUSB1", "/dev/ttyUSB10"}));
}

// ttyS2 comes before ttyS10 because 2 is less than 10, where a plain text compare would put ttyS10
// first. Equal names give false, as a sort's ordering must. The number counts in the last
// component only: folder 1000 sorts before 999 as text, even with b.20 against b.10.
TEST(PortNames, OrderOfPairs) {
  struct Case {
    const char* a;
    const char* b;
    bool less;
  };
  const Case cases[] = {
      {"/dev/ttyS2", "/dev/ttyS10", true},
      {"/dev/ttyS10", "/dev/ttyS2", false},
      {"/dev/ttyS", "/dev/ttyS0", true},  // no number before any number
      {"/dev/ttyS0", "/dev/ttyS0", false},
      {"/dev/ttyUSB0", "/dev/ttyS0", false},  // the text decides first
      {"/run/user/1000/trelliq/b.20", "/run/user/999/trelliq/b.10",
       true},                                // a plain text compare of the folders
      {"/dev/ttyX1a", "/dev/ttyX1b", true},  // text after the number last
  };
  for (const Case& c : cases) EXPECT_EQ(port_name_less(c.a, c.b), c.less) << c.a << " < " << c.b;
}

// Digits in folders are skipped, and of "usb-Maker_12-if00-port0" just the first run counts,
// giving 12. No digits give 0, the same as a real 0, and a number too large for an int stops at
// 2147483647.
TEST(PortNames, NumberIsTheFirstDigitRunOfTheLastComponent) {
  struct Case {
    const char* name;
    int number;
  };
  const Case cases[] = {
      {"/dev/ttyUSB10", 10},
      {"/dev/ttyS0", 0},
      {"/dev/ttyS", 0},
      {"COM3", 3},
      {"/run/user/1000/trelliq/vboard.4242", 4242},
      {"/dev/serial/by-id/usb-Maker_12-if00-port0", 12},
      {"/dev/ttyUSB99999999999999", 2147483647},
      {"", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(port_number(c.name), c.number) << c.name;
}

// A path must name an existing slave to pass. The directory itself, its ptmx entry, an unused
// number, another character device and a longer path all fail.
TEST(PortNames, PseudoTerminalPaths) {
  PtyPair pty;
  ASSERT_TRUE(pty.ok());
  EXPECT_TRUE(is_pty_path(pty.slave_path()));
  for (const char* p : {"/dev/pts/", "/dev/pts/ptmx", "/dev/pts/999999", "/dev/null", "/dev/pts/1/x", ""})
    EXPECT_FALSE(is_pty_path(p)) << p;
}

// Made-up class and device directories keep the result independent of the machine's own ports. A
// row needs a device link and a node, and its type, if there is one, must not be 0. That leaves
// two of the five.
TEST(SystemPorts, TtysWithADeviceAndAUart) {
  const TempDir tmp{"trelliq-enum"};
  const std::string& root = tmp.path();
  ASSERT_FALSE(root.empty());
  const std::string cls = root + "/class", dev = root + "/dev";
  fs::create_directories(dev);
  struct Tty {
    const char* name;
    bool device_link;
    const char* type;  // nullptr: no type file
    bool node;
  };
  const Tty ttys[] = {
      {"ttyS0", true, "0", true},         // a legacy slot without a UART
      {"ttyS1", true, "4", true},         // a UART
      {"ttyUSB0", true, nullptr, true},   // USB adapters report no type
      {"tty0", false, nullptr, true},     // a console: no device
      {"ttyACM0", true, nullptr, false},  // gone from /dev
  };
  for (const Tty& t : ttys) {
    fs::create_directories(cls + "/" + t.name);
    if (t.device_link) fs::create_directory_symlink(root, cls + "/" + t.name + "/device");
    if (t.type) std::ofstream(cls + "/" + t.name + "/type") << t.type << "\n";
    // Opening the stream creates an empty regular file, which is enough for the listing to count
    // the node as present.
    if (t.node) std::ofstream(dev + "/" + t.name);
  }
  std::vector<PortEntry> rows = list_system_ports(cls, dev);
  sort_ports(rows);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].name, dev + "/ttyS1");
  EXPECT_EQ(rows[0].number, 1);
  EXPECT_EQ(rows[1].name, dev + "/ttyUSB0");
  EXPECT_EQ(rows[1].number, 0);
  for (const PortEntry& e : rows) {
    EXPECT_FALSE(e.is_virtual);
    // The expected path is resolved too, since the temporary directory may itself lie behind a
    // link.
    EXPECT_EQ(e.device, fs::canonical(e.name).string());
  }
  // A missing class directory gives an empty list and not an error.
  EXPECT_TRUE(list_system_ports(root + "/none", dev).empty());
}

// sysfs as it looks for a USB adapter: the tty's device is the port, under the interface,
// under the USB device that carries the strings.
TEST(SystemPorts, UsbAdaptersAreDescribedBySysfsAndTheirByIdName) {
  const TempDir tmp{"trelliq-enum"};
  const std::string& root = tmp.path();
  ASSERT_FALSE(root.empty());
  const std::string cls = root + "/class", dev = root + "/dev", by_id = root + "/by-id";
  fs::create_directories(dev);
  fs::create_directories(by_id);
  struct Tty {
    const char* name;
    std::vector<std::pair<const char*, const char*>> strings;  // attributes of the USB device
    const char* by_id;
    const char* description;
  };
  // A description joins the maker, product, serial and by-id link, leaving out what is absent, so
  // ttyUSB1 is just "USB Serial". BYID marks where the link's full path goes, which is known only
  // at run time.
  const Tty ttys[] = {
      {"ttyUSB0",
       {{"idVendor", "0403"}, {"manufacturer", "Maker"}, {"product", "USB UART"}, {"serial", "A1B2"}},
       "usb-Maker_USB_UART_A1B2-if00-port0",
       "Maker USB UART, serial A1B2, BYID"},
      {"ttyUSB1", {{"idVendor", "1a86"}, {"product", "USB Serial"}}, nullptr, "USB Serial"},
      {"ttyACM0", {{"idVendor", "2e8a"}, {"serial", "E660"}}, "usb-E660-if00", "serial E660, BYID"},
      {"ttyS1", {}, nullptr, ""},  // a UART on the board: nothing to tell
  };
  for (const Tty& t : ttys) {
    const std::string usb = root + "/devices/" + t.name;
    // The device link leads here, two levels below the directory with the strings, so the listing
    // has to climb past the interface to find them.
    const std::string port = usb + "/1-1:1.0/" + t.name;
    fs::create_directories(port);
    for (const auto& [attr, value] : t.strings) std::ofstream(usb + "/" + attr) << value << "\n";
    fs::create_directories(cls + "/" + t.name);
    fs::create_directory_symlink(port, cls + "/" + t.name + "/device");
    std::ofstream(dev + "/" + t.name);
    if (t.by_id) fs::create_symlink(dev + "/" + t.name, by_id + "/" + t.by_id);
  }
  // Two links now lead to ttyUSB0. The row must still carry the one ending in port0, the first by
  // name.
  fs::create_symlink(dev + "/ttyUSB0", by_id + "/usb-Maker_USB_UART_A1B2-if00-port1");  // a second link

  std::vector<PortEntry> rows = list_system_ports(cls, dev, by_id);
  sort_ports(rows);
  ASSERT_EQ(rows.size(), 4u);
  for (const PortEntry& e : rows) {
    const std::string tty = e.name.substr(e.name.rfind('/') + 1);
    // Rows come back sorted and not in table order, so each is matched to its case by the last
    // component of its name.
    const Tty* t =
        std::find_if(std::begin(ttys), std::end(ttys), [&](const Tty& x) { return tty == x.name; });
    ASSERT_NE(t, std::end(ttys)) << e.name;
    const std::string link = t->by_id ? by_id + "/" + t->by_id : "";
    std::string description = t->description;
    if (auto at = description.find("BYID"); at != std::string::npos) description.replace(at, 4, link);
    EXPECT_EQ(e.by_id, link) << e.name;
    EXPECT_EQ(e.description, description) << e.name;
    // A chosen adapter is kept by its by-id name, so it is found again on another node.
    EXPECT_EQ(name_to_keep(e), t->by_id ? link : e.name) << e.name;
  }
}

// A board's link is named by a board name, a dot and a process id. It is listed if that process
// lives and the target is a pseudo terminal. Three links each break one of these conditions and
// must be deleted, while entries that are not board links must survive.
TEST_F(RuntimeDirTest, PublishedBoardsAreListedAndStaleLinksRemoved) {
  const std::string pid = std::to_string(getpid());
  const std::string live = publish("vboard." + pid, pty.slave_path());
  const std::string stale = publish("old." + std::to_string(dead_pid()), pty.slave_path());
  const std::string gone = publish("gone." + pid, "/dev/pts/999999");
  const std::string not_pty = publish("null." + pid, "/dev/null");
  const std::string foreign = publish("notes", "/dev/null");  // not a board's link: left alone
  std::ofstream(dir + "/plain.1");                            // not a link: left alone

  app().debug = 1;
  testing::internal::CaptureStdout();
  int count = get_avail_ports();
  std::string out = testing::internal::GetCapturedStdout();

  // The machine's real ports are in the table as well, so the count is compared with the table's
  // size and not with a fixed number.
  EXPECT_EQ(count, static_cast<int>(app().port_table.size()));
  EXPECT_EQ(app().port_count, count);
  const PortEntry* row = row_named(live);
  ASSERT_NE(row, nullptr);
  EXPECT_TRUE(row->is_virtual);
  EXPECT_EQ(row->number, getpid());
  EXPECT_EQ(row->device, pty.slave_path());
  EXPECT_EQ(row->description, "virtual board vboard (process " + pid + ")");
  EXPECT_EQ(published_board_name(live), "vboard");
  // The name ends at the last dot, so a board name may contain dots itself.
  EXPECT_EQ(published_board_name(dir + "/my.board." + pid), "my.board");
  EXPECT_EQ(published_board_name(foreign), "");
  for (const std::string& p : {stale, gone, not_pty}) {
    EXPECT_EQ(row_named(p), nullptr) << p;
    EXPECT_FALSE(exists_no_follow(p)) << p;
  }
  EXPECT_TRUE(exists_no_follow(foreign));
  EXPECT_TRUE(exists_no_follow(dir + "/plain.1"));

  // The trace lists the table in its order, the virtual one marked.
  std::string expected = "get_avail_ports():\n";
  for (const PortEntry& e : app().port_table)
    expected += "  " + e.name + (e.is_virtual ? " virtual" : "") + "\n";
  expected += "\n";
  EXPECT_EQ(out, expected);
  EXPECT_NE(out.find("  " + live + " virtual\n"), std::string::npos);
  EXPECT_TRUE(
      std::is_sorted(app().port_table.begin(), app().port_table.end(),
                     [](const PortEntry& a, const PortEntry& b) { return port_name_less(a.name, b.name); }));

  // The published row opens by its name.
  app().debug = 0;
  ASSERT_TRUE(open_port(live)) << last_open_error();
  ASSERT_EQ(test_write("hello\n", 6), 6);
  // The bytes arriving at the fixture's terminal show that the link was opened through to the
  // right device.
  EXPECT_EQ(pty.received(), "hello\n");
}

TEST_F(RuntimeDirTest, BoardThatEndedAfterTheListingIsNotOpened) {
  // The child does nothing but wait, so its process id stands for a running board until the test
  // ends it.
  pid_t board = fork();
  if (board == 0) {
    pause();
    _exit(0);
  }
  const std::string link = publish("vboard." + std::to_string(board), pty.slave_path());
  get_avail_ports();
  ASSERT_NE(row_named(link), nullptr);

  kill(board, SIGKILL);
  // Reaping frees the process id. The terminal behind the link stays open in the fixture, so the
  // ended process is the only reason left to refuse the port.
  waitpid(board, nullptr, 0);
  app().debug = 1;
  testing::internal::CaptureStdout();
  const bool h = open_port(link);
  // Taken at once, because fetching the captured output may change errno.
  int err = errno;
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_FALSE(h);
  EXPECT_EQ(err, ENOENT);
  EXPECT_EQ(out, "open_port(): could not find \"" + link + "\" in port list\n");
}

TEST_F(RuntimeDirTest, DirectoryOthersCanWriteToIsNotTrusted) {
  const std::string link = publish("vboard." + std::to_string(getpid()), pty.slave_path());
  const std::string stale = publish("old." + std::to_string(dead_pid()), pty.slave_path());
  // Replaces the permissions with write access for everyone. The listing must then be empty and
  // must not delete the stale link either.
  fs::permissions(dir, fs::perms::all);  // as a directory another user made under /tmp could be
  EXPECT_TRUE(list_published_ports(dir).empty());
  EXPECT_TRUE(exists_no_follow(stale));  // and nothing in it is touched

  // With the owner's permissions restored the same directory gives its live row and loses the
  // stale link, so the permissions alone made the difference.
  fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace);
  std::vector<PortEntry> rows = list_published_ports(dir);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].name, link);
  EXPECT_FALSE(exists_no_follow(stale));
}

// A missing directory is an ordinary state. Real ports may still be listed, so the check is only
// that no row is virtual.
TEST_F(RuntimeDirTest, NoRuntimeDirectoryMeansNoVirtualRows) {
  fs::remove_all(dir);
  get_avail_ports();
  for (const PortEntry& e : app().port_table) EXPECT_FALSE(e.is_virtual) << e.name;
}
