#include "core/options.h"
#include "core_reset.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <fstream>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "temp_dir.h"

namespace {

using Args = std::vector<std::string>;
constexpr OptionAction Go = OptionAction::Run;
constexpr OptionAction Version = OptionAction::Version;
constexpr OptionAction Help = OptionAction::Help;
constexpr OptionAction Bad = OptionAction::BadOption;

struct Case {
  Args args;  // without the program name
  int debug;
  int terminal;
  int offline;
  std::string portname;
  OptionAction action;
};

std::string describe(const Args& args) {
  std::string s = "trelliq_load";
  for (const std::string& a : args) s += " '" + a + "'";
  return s;
}

TEST(Options, CommandLines) {
  const std::string def = DEFAULT_PORT;
  const std::string longest(PATH_MAX - 1, 'x');
  const Case cases[] = {
      {{}, 0, 0, 0, def, Go},
      // debug
      {{"-d"}, 1, 0, 0, def, Go},
      {{"--debug"}, 1, 0, 0, def, Go},
      {{"-debugXYZ"}, 1, 0, 0, def, Go},
      {{"/d"}, 0, 0, 0, def, Go},
      {{"--debugX"}, 0, 0, 0, def, Bad},
      // port from the same argument, kept as typed
      {{"--port=com7"}, 0, 0, 0, "com7", Go},
      {{"--portname=com7"}, 0, 0, 0, "com7", Go},
      {{"--port-name=com7"}, 0, 0, 0, "com7", Go},
      {{"-p=com7"}, 0, 0, 0, "com7", Go},
      {{"-pcom7"}, 0, 0, 0, "com7", Go},
      {{"-pCOM7"}, 0, 0, 0, "COM7", Go},
      {{"-port=COM7"}, 0, 0, 0, "ort=COM7", Go},
      {{"--port=/dev/serial/by-id/usb-FTDI_Board-if00-port0"},
       0,
       0,
       0,
       "/dev/serial/by-id/usb-FTDI_Board-if00-port0",
       Go},
      {{"/pcom7"}, 0, 0, 0, def, Go},
      // port from the next argument when the option's own value is empty
      {{"-p", "COM7"}, 0, 0, 0, "COM7", Go},
      {{"-p", "/dev/ttyACM0", "-d"}, 1, 0, 0, "/dev/ttyACM0", Go},
      {{"--port", "/dev/ttyS1"}, 0, 0, 0, "/dev/ttyS1", Go},
      // -p with nothing to take is a mistake, not an empty port name
      {{"-p", "-d"}, 0, 0, 0, def, Bad},
      {{"-p"}, 0, 0, 0, def, Bad},
      {{"-p", ""}, 0, 0, 0, def, Bad},
      {{"--port="}, 0, 0, 0, def, Bad},
      {{"--port"}, 0, 0, 0, def, Bad},
      {{"-p="}, 0, 0, 0, def, Bad},
      {{"-d", "-p", "-v"}, 1, 0, 0, def, Bad},
      {{"-p", "x", "-t"}, 0, 1, 0, "x", Go},
      // the last p wins; options repeat
      {{"-pa", "-d", "--port=b", "-d"}, 1, 0, 0, "b", Go},
      {{"-p", "a", "-p", "b"}, 0, 0, 0, "b", Go},
      // port names up to the system's path limit
      {{"-p" + longest}, 0, 0, 0, longest, Go},
      {{"-p" + longest + "x"}, 0, 0, 0, def, Bad},
      {{"-p", longest + "x"}, 0, 0, 0, def, Bad},
      // network ports; one that does not parse is a mistake in the command line
      {{"-p", "socket://labhost:2000"}, 0, 0, 0, "socket://labhost:2000", Go},
      {{"--port=rfc2217://[::1]:3000"}, 0, 0, 0, "rfc2217://[::1]:3000", Go},
      {{"-p", "socket://labhost"}, 0, 0, 0, def, Bad},
      {{"-ptelnet://labhost:23"}, 0, 0, 0, def, Bad},
      {{"-p", "rfc2217://labhost:0"}, 0, 0, 0, def, Bad},
      // offline and terminal
      {{"-o", "-t"}, 0, 1, 1, def, Go},
      {{"--offline", "--terminal"}, 0, 1, 1, def, Go},
      {{"--offlineX"}, 0, 0, 0, def, Bad},
      {{"--term"}, 0, 0, 0, def, Bad},
      // version: later arguments are not looked at
      {{"-v"}, 0, 0, 0, def, Version},
      {{"--version"}, 0, 0, 0, def, Version},
      {{"--versionXYZ"}, 0, 0, 0, def, Version},
      {{"-v", "-x"}, 0, 0, 0, def, Version},
      {{"-d", "-v", "-o"}, 1, 0, 0, def, Version},
      {{"--verbose"}, 0, 0, 0, def, Bad},
      // bad options
      {{"--Debug"}, 0, 0, 0, def, Bad},
      {{"-D"}, 0, 0, 0, def, Bad},
      {{"-P", "x"}, 0, 0, 0, def, Bad},
      // help: like -v, later arguments are not looked at
      {{"-h"}, 0, 0, 0, def, Help},
      {{"--help"}, 0, 0, 0, def, Help},
      {{"-hx"}, 0, 0, 0, def, Help},
      {{"-h", "-x"}, 0, 0, 0, def, Help},
      {{"-d", "--help", "-v"}, 1, 0, 0, def, Help},
      {{"--helpX"}, 0, 0, 0, def, Bad},
      {{"--he"}, 0, 0, 0, def, Bad},
      {{"-H"}, 0, 0, 0, def, Bad},
      {{"-v", "-h"}, 0, 0, 0, def, Version},
      {{"-x"}, 0, 0, 0, def, Bad},
      {{"-x", "-v"}, 0, 0, 0, def, Bad},
      {{"-"}, 0, 0, 0, def, Bad},
      {{"--"}, 0, 0, 0, def, Bad},
      {{"--por=x"}, 0, 0, 0, def, Bad},
      // arguments without a prefix are left to choose_port, absolute paths included
      {{"COM3", "prog.ram", "/home/me/prog.ram", "/dev/ttyUSB1", ""}, 0, 0, 0, def, Go},
      {{"socket://labhost:2000"}, 0, 0, 0, def, Go},
      // a bare network name that does not parse is as much a mistake as one after -p
      {{"socket://labhost"}, 0, 0, 0, def, Bad},
      {{"-d", "rfc2217://labhost:0"}, 1, 0, 0, def, Bad},
  };
  for (const Case& c : cases) {
    Args argv{"trelliq_load"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(describe(c.args).substr(0, 120));
    const Options o = parse_options(argv);
    EXPECT_EQ(o.debug, c.debug);
    EXPECT_EQ(o.terminal, c.terminal);
    EXPECT_EQ(o.offline, c.offline);
    EXPECT_EQ(o.portname, c.portname);
    EXPECT_EQ(o.action, c.action);
  }
}

// A bad option says what was wrong, on a line of its own above the usage screen.
TEST(Options, BadOptionsSayWhatWasWrong) {
  const std::pair<Args, std::string> cases[] = {
      {{"--bogus"}, "unknown option \"--bogus\""},
      {{"-d", "-x", "-v"}, "unknown option \"-x\""},
      {{"-D"}, "unknown option \"-D\""},
      {{"-"}, "unknown option \"-\""},
      {{"--"}, "unknown option \"--\""},
      {{"--por=x"}, "unknown option \"--por=x\""},
      {{"-p"}, "option \"-p\" needs a port name"},
      {{"-p", "-t"}, "option \"-p\" needs a port name"},
      {{"--port="}, "option \"--port=\" needs a port name"},
      {{"--portname", ""}, "option \"--portname\" needs a port name"},
      {{"-p" + std::string(PATH_MAX, 'x')},
       "the port name is longer than " + std::to_string(PATH_MAX - 1) + " characters"},
      {{"-p", "socket://labhost"},
       "\"socket://labhost\" is not a network port name: the port number is missing (HOST:PORT)"},
      {{"socket://labhost"},
       "\"socket://labhost\" is not a network port name: the port number is missing (HOST:PORT)"},
  };
  for (const auto& [args, error] : cases) {
    Args argv{"trelliq_load"};
    argv.insert(argv.end(), args.begin(), args.end());
    SCOPED_TRACE(describe(args).substr(0, 120));
    const Options o = parse_options(argv);
    EXPECT_EQ(o.action, Bad);
    EXPECT_EQ(o.error, error);
  }
  EXPECT_EQ(parse_options({"trelliq_load", "-p", "x", "-d"}).error, "");
}

// The port to open: -p's, else the last bare argument that names a port (a character device, a
// link to one, a network port name), else the one remembered, else the default.
TEST(Options, ThePortComesFromDashPThenABarePortThenWhatWasRemembered) {
  test_support::TempDir dir("trelliq-options");
  ASSERT_FALSE(dir.path().empty());
  const std::string link = dir.path() + "/board";
  const std::string dangling = dir.path() + "/gone";
  const std::string file = dir.path() + "/prog.ram";
  ASSERT_EQ(symlink("/dev/null", link.c_str()), 0);  // a character device, as a tty is
  ASSERT_EQ(symlink((dir.path() + "/nothing").c_str(), dangling.c_str()), 0);
  std::ofstream(file) << "; a program, not a port\n";
  const std::string def = DEFAULT_PORT;
  const std::string kept = "/dev/serial/by-id/usb-Trelliq_Board-if00-port0";

  struct Case {
    Args args;
    std::string remembered;
    std::string port;
  };
  const Case cases[] = {
      {{}, "", def},
      {{}, kept, kept},
      {{"-p", "/dev/ttyACM1"}, kept, "/dev/ttyACM1"},
      {{"/dev/null"}, kept, "/dev/null"},
      {{link}, kept, link},
      {{"socket://labhost:2000"}, "", "socket://labhost:2000"},
      {{"rfc2217://[::1]:3000", "-d"}, kept, "rfc2217://[::1]:3000"},
      // -p wins wherever it stands
      {{"/dev/null", "-p", "/dev/ttyACM1"}, kept, "/dev/ttyACM1"},
      {{"-p/dev/ttyACM1", link}, "", "/dev/ttyACM1"},
      // what names no port is passed over
      {{file}, kept, kept},
      {{dangling, "prog.ram", dir.path(), "COM3"}, "", def},
      {{file, link, "prog.ram"}, kept, link},
      // of several ports the last
      {{"/dev/null", link}, kept, link},
  };
  for (const Case& c : cases) {
    Args argv{"trelliq_load"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(describe(c.args) + " remembered '" + c.remembered + "'");
    Options o = parse_options(argv);
    ASSERT_EQ(o.action, Go);
    choose_port(o, c.remembered);
    EXPECT_EQ(o.portname, c.port);
  }
  EXPECT_TRUE(names_a_port("/dev/null"));
  EXPECT_TRUE(names_a_port(link));
  EXPECT_TRUE(names_a_port("socket://labhost:2000"));
  EXPECT_FALSE(names_a_port(file));
  EXPECT_FALSE(names_a_port(dir.path()));
  EXPECT_FALSE(names_a_port(dangling));
  EXPECT_FALSE(names_a_port(""));
}

// What the toolkit leaves of the arguments, and where the "--" it removed stood.
TEST(Options, DoubleDashIsPutBackWhereItStood) {
  struct DashCase {
    Args original;
    Args after_toolkit;
    Args restored;
  };
  const DashCase cases[] = {
      {{"p", "--"}, {"p"}, {"p", "--"}},
      {{"p", "a", "--", "b"}, {"p", "a", "b"}, {"p", "a", "--", "b"}},
      {{"p", "-d", "--"}, {"p", "-d"}, {"p", "-d", "--"}},
      {{"p", "--display=:3", "-d", "--", "x"}, {"p", "-d", "x"}, {"p", "-d", "--", "x"}},
      {{"p", "-d", "--", "x"}, {"p", "-d", "--", "x"}, {"p", "-d", "--", "x"}},  // the toolkit kept it
      {{"p", "--", "--"}, {"p", "--"}, {"p", "--", "--"}},
      {{"p", "--", "--"}, {"p", "--", "--"}, {"p", "--", "--"}},
      {{"p", "-v"}, {"p", "-v"}, {"p", "-v"}},
      {{"p"}, {"p"}, {"p"}},
  };
  for (const DashCase& c : cases) {
    SCOPED_TRACE(describe(c.original));
    EXPECT_EQ(restore_double_dash(c.original, c.after_toolkit), c.restored);
  }
  EXPECT_EQ(parse_options(restore_double_dash({"p", "-d", "--", "-v"}, {"p", "-d", "-v"})).action, Bad);
}

TEST(Options, TraceText) {
  Options o;
  o.debug = 1;
  o.offline = 1;
  o.portname = "/dev/%s%n";  // shown as it is, never used as a format
  EXPECT_EQ(options_trace(o),
            "cmdline options:\n"
            "  debug=1\n"
            "  terminal=0\n"
            "  portname=/dev/%s%n\n"
            "  offline=1\n"
            "\n");
}

TEST(Options, ApplyStoresTheOptionsAndTracesOnlyWithDebug) {
  reset_core();
  Options o;
  o.terminal = 1;
  o.portname = "/dev/ttyACM3";
  testing::internal::CaptureStdout();
  apply_options(o);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(app().terminal, 1);
  EXPECT_EQ(app().portname, "/dev/ttyACM3");

  o.debug = 1;
  testing::internal::CaptureStdout();
  apply_options(o);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), options_trace(o));
  EXPECT_EQ(app().debug, 1);
  reset_core();
}

}  // namespace
