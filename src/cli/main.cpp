// trelliq-ctl: the board from scripts, Makefiles and CI. The core with a terminal front end:
// one subcommand per board operation, results on standard output, progress and errors on
// standard error, exit codes a Makefile can test.
#include <signal.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/control_commands.h"
#include "cli/inspect_commands.h"
#include "cli/load_command.h"
#include "cli/output.h"
#include "cli/term_frontend.h"
#include "cli/terminal.h"
#include "cli/values.h"
#include "core/app_state.h"
#include "core/console.h"
#include "core/monitor/flash.h"
#include "core/serial/network_name.h"
#include "core/serial/port.h"
#include "core/session.h"
#include "core/trace.h"
#include "core/wiring.h"

namespace {

// What the command line gave, with each default in place for what it left out. describe() binds
// the options to these fields by address, so the one object must stay where it is until the parse
// is over; check_ranges() and run_command() then read it. Addresses and bytes stay as typed text
// here and are parsed again where they are used.
struct Args {
  std::string port = DEFAULT_PORT;
  bool json = false;
  bool quiet = false;
  bool debug = false;

  std::string help_topic;
  LoadRequest load;
  unsigned steps = 1;
  // Empty means --until was not given; run_command() then takes the count from steps, otherwise
  // from step_max.
  std::string step_until;
  unsigned step_max = 1000;
  std::string step_trace;
  std::string dump_start, dump_end, binary_file;
  bool disasm = false;
  std::string write_addr;
  std::vector<std::string> write_bytes;
  std::string clock_setting;
  std::string flash_from, flash_to;
  std::string autostart;
  std::string expect_text;
  double expect_timeout = 10;
  std::string term_log;
  bool term_timestamps = false;
};

// A validator's message names no argument; CLI11 puts the argument's name in front of it.
CLI::Validator checked(std::string what, bool (*ok)(const std::string&)) {
  // CLI11 reads an empty string as accepted and anything else as the error text. The lambda holds
  // its own copy of what, since the validators built here live on long after this call has
  // returned.
  return CLI::Validator(
      [what, ok](std::string& text) { return ok(text) ? std::string() : "\"" + text + "\" is not " + what; },
      "");
}

// Turns the optional into the plain bool function that checked() takes. The value is dropped:
// CLI11 keeps the text, and later code may dereference parse_address() on it because this test has
// passed.
bool is_address(const std::string& t) { return parse_address(t).has_value(); }
bool is_byte(const std::string& t) { return parse_byte(t).has_value(); }

const CLI::Validator ADDRESS =
    checked("an address (one to four hex digits; $ or 0x may stand before them)", is_address);
const CLI::Validator BYTE = checked("a byte (one or two hex digits; $ or 0x may stand before them)", is_byte);
const CLI::Validator CLOCK_SETTING(
    [](std::string& text) {
      // The parser returns either a setting or the text of its complaint, and that text is passed
      // on as the error. run_command() counts on this check when it takes the ClockSetting out of
      // the same parse.
      auto r = parse_clock_setting(text);
      return std::holds_alternative<std::string>(r) ? std::get<std::string>(r) : std::string();
    },
    "");

// A wait in seconds: a finite number from a millisecond to a day ("nan" compares as in range).
const CLI::Validator SECONDS(
    [](std::string& text) {
      char* end = nullptr;
      const double v = std::strtod(text.c_str(), &end);
      // The end pointer catches trailing text: "10s" stops at the s and is refused, while "1e3" is
      // read whole as 1000. The lower bound gives cmd_expect() at least 1 ms after rounding, and
      // the upper one gives 86400000 ms, which still fits the int its wait takes.
      if (text.empty() || *end != '\0' || !std::isfinite(v) || v < 0.001 || v > 86400.0)
        return "\"" + text + "\" is not a number of seconds from 0.001 to 86400";
      return std::string();
    },
    "");

// Handles into the CLI::App, which owns what they point to, so they are valid only while that
// object lives. After the parse, *c.name is true for the command that was typed.
struct Commands {
  CLI::App* help;
  CLI::App* ports;
  CLI::App* reset;
  CLI::App* load;
  CLI::App* run;
  CLI::App* step;
  CLI::App* regs;
  CLI::App* dump;
  CLI::App* write;
  CLI::App* io;
  CLI::App* info;
  CLI::App* clock;
  CLI::App* flash;
  CLI::App* purge;
  CLI::App* autostart;
  CLI::App* expect;
  CLI::App* term;
  CLI::Option* binary;
  CLI::Option* step_count;
};

Commands describe(CLI::App& cli, Args& a) {
  // Lets a global option stand after the command too, as in "regs --json". Subcommands copy this
  // setting when they are added, so it has to come before the first add_subcommand().
  cli.fallthrough();
  cli.require_subcommand(1);
  cli.set_version_flag("-v,--version", std::string("trelliq-ctl ") + PROGRAM_VERSION, "the version");
  cli.add_option("-p,--port", a.port,
                 "the serial port (else $TRELLIQ_PORT, else " + std::string(DEFAULT_PORT) + ")")
      ->envname("TRELLIQ_PORT")
      // A network name that does not parse is a usage error, not a port that failed to open.
      ->check([](const std::string& name) {
        if (name.empty()) return std::string("the port name is empty");
        NetworkNameParse net = parse_network_name(name);
        // Only a name with the status Bad is refused here; any other goes on to open_port(), which
        // finds out whether it can be opened.
        return net.status == NetworkNameParse::Status::Bad ? net.error : std::string();
      });
  cli.add_flag("--json", a.json, "one JSON document as the result");
  cli.add_flag("-q,--quiet", a.quiet, "no progress and no line of what was done");
  cli.add_flag("-d,--debug", a.debug, "the loader's debug trace on standard error");
  cli.footer(
      "Exit status: 0 done, 1 the operation failed (an error from the board, a verify mismatch, a load the\n"
      "board did not confirm), 2 usage, 3 the port could not be opened, 4 no answer from the board or the\n"
      "line was lost. Addresses and bytes are hex, with or without $ or 0x.");

  Commands c{};
  c.help = cli.add_subcommand("help", "this text, or the help of one command");
  c.help->add_option("COMMAND", a.help_topic, "the command");
  c.ports = cli.add_subcommand("ports", "the port table and the published virtual boards");
  c.reset = cli.add_subcommand("reset", "reset the board and wait for the monitor's prompt");
  c.load = cli.add_subcommand("load", "load a .ram program into board RAM");
  c.load->add_option("FILE", a.load.file, "the program")->required()->check(CLI::ExistingFile);
  c.load->add_flag("--verify", a.load.verify, "read back every byte the file's records wrote and compare");
  c.load->add_flag("--run", a.load.run, "start the program afterwards");
  c.run = cli.add_subcommand("run", "start the program");
  c.step = cli.add_subcommand("step", "single steps, or steps until the PC reaches ADDR; the registers after each");
  // The handle is kept because --until excludes this option: a fixed count and a stop address
  // cannot be given together. --max in turn needs --until, as it has no meaning for a fixed count.
  c.step_count = c.step->add_option("N", a.steps, "how many (default 1)")->check(CLI::Range(1u, 65535u));
  auto* until = c.step->add_option("--until", a.step_until, "step until the program counter equals ADDR")
                    ->type_name("ADDR")
                    ->check(ADDRESS)
                    ->excludes(c.step_count);
  c.step->add_option("--max", a.step_max, "with --until: at most M steps (default 1000)")
                   ->type_name("M")
                   ->check(CLI::Range(1u, 1000000u))
                   ->needs(until);
  c.step->add_option("--trace", a.step_trace, "one CSV row per step into FILE (step,pc,ir,acc,sr,x,sp,iv,instruction)")
      ->type_name("FILE");
  c.regs = cli.add_subcommand("regs", "the CPU registers");
  c.dump = cli.add_subcommand("dump", "memory from START to END (inclusive) as a hex dump");
  c.dump->add_option("START", a.dump_start, "first address")->required()->check(ADDRESS);
  c.dump->add_option("END", a.dump_end, "last address")->required()->check(ADDRESS);
  auto* disasm = c.dump->add_flag("--disasm", a.disasm, "as a disassembly");
  // Excluding --disasm here means run_command() can test for the file name first without hiding a
  // request for a disassembly.
  c.binary = c.dump->add_option("--binary", a.binary_file, "the raw bytes into FILE")
                 ->type_name("FILE")
                 ->excludes(disasm);
  c.write = cli.add_subcommand("write", "write bytes from ADDR on");
  c.write->add_option("ADDR", a.write_addr, "first address")->required()->check(ADDRESS);
  // The vector makes this argument take one or more words, and the check is applied to each of
  // them, so one bad byte refuses the whole command before anything is sent.
  c.write->add_option("BYTE", a.write_bytes, "the bytes")->required()->check(BYTE);
  c.io = cli.add_subcommand("io", "the I/O registers");
  c.info = cli.add_subcommand("info", "the version information");
  c.clock = cli.add_subcommand("clock", "read the CPU clock, or set it");
  c.clock
      ->add_option("SETTING", a.clock_setting,
                   "a divider byte (02) or a frequency (6.25MHz: the nearest divider)")
      ->check(CLOCK_SETTING);
  c.flash = cli.add_subcommand("flash", "copy RAM from FROM to TO (inclusive) into the flash");
  c.flash->add_option("FROM", a.flash_from, "first address")->required()->check(ADDRESS);
  c.flash->add_option("TO", a.flash_to, "last address")->required()->check(ADDRESS);
  c.purge = cli.add_subcommand("purge", "clear RAM from $4000 to $46FF");
  c.autostart = cli.add_subcommand("autostart", "read the autostart flag, or set it");
  c.autostart->add_option("STATE", a.autostart, "on or off")->check(CLI::IsMember({"on", "off"}));
  c.expect = cli.add_subcommand("expect", "wait until the board sends TEXT; print the line it came on");
  c.expect->add_option("TEXT", a.expect_text, "the text")->required();
  c.expect->add_option("--timeout", a.expect_timeout, "seconds (default 10)")->type_name("S")->check(SECONDS);
  c.term = cli.add_subcommand("term", "a terminal on the monitor's console; Ctrl-] ends it");
  c.term->add_option("--log", a.term_log, "append everything received to FILE")->type_name("FILE");
  c.term->add_flag("--timestamps", a.term_timestamps,
                   "put the host's time, [HH:MM:SS.mmm], in front of each line received (output and --log)");
  return c;
}

struct FileCloser {
  // unique_ptr does not call its deleter for a null pointer, so an OutFile that was never opened
  // needs no test here.
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using OutFile = std::unique_ptr<std::FILE, FileCloser>;

// Opened before the port, so a file that cannot be written is a usage error with nothing sent.
OutFile open_output(const std::string& path, const char* mode, const char* option, int& code) {
  // The caller's mode decides the fate of an existing file: run() passes "ab" for the terminal
  // log, which keeps it, and "wb" for the step trace, which empties it. code is touched only on
  // failure, so the caller can test it once after several calls.
  OutFile f(std::fopen(path.c_str(), mode));
  if (!f)
    code = fail(EXIT_USAGE, std::string(option) + ": cannot write " + path + ": " + std::strerror(errno));
  return f;
}

// A file the dump will replace once it has all its bytes: its folder must take it, and it is no
// folder itself. Checked before the port is opened.
int check_dump_file(const std::string& path) {
  namespace fs = std::filesystem;
  // With an error_code the file system calls report a failure as false instead of throwing, so a
  // path that cannot be looked up ends in the usage error below.
  std::error_code ec;
  // A bare name has no parent path, so "out.bin" is checked against "." and "/tmp/out.bin" against
  // "/tmp".
  const fs::path folder = fs::path(path).has_parent_path() ? fs::path(path).parent_path() : fs::path(".");
  if (!fs::is_directory(folder, ec) || access(folder.c_str(), W_OK) != 0)
    return fail(EXIT_USAGE,
                "--binary: cannot write " + path + ": " + folder.string() + " is no folder we may write in");
  if (fs::is_directory(path, ec)) return fail(EXIT_USAGE, "--binary: " + path + " is a folder");
  return EXIT_DONE;
}

int open_board_port(const std::string& name) {
  get_avail_ports();
  if (open_port(name)) {
    // A network port that opened without the line settings asked for may still work.
    if (const std::string notice = last_open_notice(); !notice.empty())
      std::fprintf(stderr, "trelliq-ctl: warning: %s: %s\n", name.c_str(), notice.c_str());
    return EXIT_DONE;
  }
  // Saved at once, because the calls that follow may change errno. It is used only when the port
  // layer gives no reason of its own.
  const int err = errno;
  std::string reason = last_open_error();
  if (reason.empty()) reason = "cannot open " + name + ": " + std::strerror(err);
  return fail(EXIT_PORT, reason);
}

// The checks that take two arguments together, before the port is opened.
int check_ranges(const Commands& c, const Args& a) {
  // Every check tests its command first. That matters most for the ones that dereference
  // parse_address(): the arguments of a command that was not typed are empty strings, which hold
  // no address. For the typed command the required arguments have passed the ADDRESS validator.
  if (*c.expect && a.expect_text.empty()) return fail(EXIT_USAGE, "expect: TEXT is empty");
  if (*c.step && c.step->get_option("--trace")->count() > 0 && a.step_trace.empty())
    return fail(EXIT_USAGE, "step: --trace: the file name is empty");
  if (*c.dump && c.binary->count() > 0 && a.binary_file.empty())
    return fail(EXIT_USAGE, "dump: --binary: the file name is empty");
  // Equal addresses pass, since END is inclusive: START 4000 and END 4000 dump one byte.
  if (*c.dump && *parse_address(a.dump_end) < *parse_address(a.dump_start))
    return fail(EXIT_USAGE, "dump: END " + a.dump_end + " lies below START " + a.dump_start);
  if (*c.flash) {
    // Tests the same digits that run_command() later hands to cmd_flash(), which sends text rather
    // than numbers, so the flash parser has to accept them as well as the address parser.
    if (!parse_flash_address(hex_digits(a.flash_from)) || !parse_flash_address(hex_digits(a.flash_to)))
      return fail(EXIT_USAGE, "flash: FROM and TO are addresses");
    if (*parse_address(a.flash_to) < *parse_address(a.flash_from))
      return fail(EXIT_USAGE, "flash: TO " + a.flash_to + " lies below FROM " + a.flash_from);
  }
  // The sum is taken in the width of size(), so it does not wrap at 16 bits. Two bytes from FFFE
  // end exactly at $FFFF and pass; three would run past it and are refused.
  if (*c.write && *parse_address(a.write_addr) + a.write_bytes.size() > MEMORY_SIZE)
    return fail(EXIT_USAGE, "write: the bytes run past $FFFF");
  return EXIT_DONE;
}

// Expects the port to be open and the arguments to have passed check_ranges(). Both files may be
// null and still belong to run(), so they must not be closed here. help and ports do not appear
// because run() deals with them before it opens the port.
int run_command(const Commands& c, const Args& a, const Ctl& ctl, std::FILE* log, std::FILE* trace_file) {
  if (*c.reset) return cmd_reset(ctl);
  if (*c.load) return cmd_load(ctl, a.load);
  if (*c.run) return cmd_run(ctl);
  if (*c.step) {
    StepRequest req;
    req.count = a.steps;
    if (!a.step_until.empty()) {
      req.until = *parse_address(a.step_until);
      // With a stop address the count becomes a limit: "step --until 4010" alone gives up after
      // 1000 steps.
      req.count = a.step_max;
    }
    req.trace = trace_file;
    req.trace_path = a.step_trace;
    return cmd_step(ctl, req);
  }
  if (*c.regs) return cmd_regs(ctl);
  if (*c.dump) {
    const DumpForm form = !a.binary_file.empty() ? DumpForm::Binary
                          : a.disasm             ? DumpForm::Disassembly
                                                 : DumpForm::Hex;
    return cmd_dump(ctl, *parse_address(a.dump_start), *parse_address(a.dump_end), form, a.binary_file);
  }
  if (*c.write) {
    std::vector<std::uint8_t> bytes;
    // Dereferencing is sound because the BYTE validator has accepted each word.
    for (const std::string& b : a.write_bytes) bytes.push_back(*parse_byte(b));
    return cmd_write(ctl, *parse_address(a.write_addr), bytes);
  }
  if (*c.io) return cmd_io(ctl);
  if (*c.info) return cmd_info(ctl);
  if (*c.clock) {
    std::optional<ClockSetting> setting;
    // No setting means read the clock without changing it. std::get would throw on the parser's
    // error text, but CLOCK_SETTING has already refused any input that yields it.
    if (!a.clock_setting.empty()) setting = std::get<ClockSetting>(parse_clock_setting(a.clock_setting));
    return cmd_clock(ctl, setting);
  }
  if (*c.flash)
    return cmd_flash(ctl, std::string(hex_digits(a.flash_from)), std::string(hex_digits(a.flash_to)));
  if (*c.purge) return cmd_purge(ctl);
  if (*c.autostart) {
    std::optional<bool> want;
    // The parser admits only "on" and "off", so whatever is not "on" is "off". Without an argument
    // want stays empty, and the flag is read, not set.
    if (!a.autostart.empty()) want = a.autostart == "on";
    return cmd_autostart(ctl, want);
  }
  if (*c.expect) return cmd_expect(ctl, a.expect_text, a.expect_timeout);
  if (*c.term) return cmd_term(ctl, a.port, log, a.term_log, a.term_timestamps);
  return fail(EXIT_USAGE, "no command");
}

// CLI11 takes a word that names no command for a missing command; the user wants to hear the word.
std::optional<std::string> unknown_command(int argc, char** argv, const CLI::App& cli) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // The port's value is a separate word here and must be skipped, or "-p /dev/ttyS0 regs" would
    // report the device as an unknown command. The form --port=NAME is one word and falls under
    // the dash test below.
    if (arg == "-p" || arg == "--port") {
      ++i;
      continue;
    }
    if (arg == "--") return std::nullopt;
    if (arg.starts_with("-")) continue;
    // The empty filter yields every command, whether typed or not. The first bare word settles the
    // matter: if it is a known command, the parse failed for another reason and CLI11's own
    // message is used.
    for (const CLI::App* sub : cli.get_subcommands({}))
      if (sub->get_name() == arg) return std::nullopt;
    return arg;
  }
  return std::nullopt;
}

// A parse that ends the run: the help or version screen (checked like any output), or a usage
// error on one line that names the program.
int parse_ended(const CLI::App& cli, const CLI::ParseError& e, int argc, char** argv) {
  // CLI11 throws for help and version as well, with exit code 0. Their text is collected in a
  // string first so that it goes through out(), where main() can learn of a failed write.
  if (e.get_exit_code() == 0) {
    std::ostringstream text;
    cli.exit(e, text, text);
    out(text.str());
    return EXIT_DONE;
  }
  if (auto word = unknown_command(argc, argv, cli))
    return fail(EXIT_USAGE, "no command \"" + *word + "\"; trelliq-ctl help lists them");
  std::string why = e.what();
  // Without a filter get_subcommands() lists just the commands that were parsed, so the hint is
  // added when the line got as far as no command at all.
  if (cli.get_subcommands().empty()) why += "; trelliq-ctl help lists the commands";
  return fail(EXIT_USAGE, why);
}

// Works from the cheapest test to the board: parse, help, checks across arguments, files, and the
// port last. Keep that order when adding a check, since it is what lets a usage error end the run
// with nothing sent.
int run(int argc, char** argv) {
  Args a;
  CLI::App cli{"trelliq-ctl: the Trelliq board from scripts, Makefiles and CI", "trelliq-ctl"};
  const Commands c = describe(cli, a);
  try {
    cli.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return parse_ended(cli, e, argc, argv);
  }
  if (*c.help) {
    // The list of commands: help() alone would show the help of the help command itself.
    if (a.help_topic.empty()) {
      out(cli.get_formatter()->make_help(&cli, cli.get_name(), CLI::AppFormatMode::Normal));
      return EXIT_DONE;
    }
    for (const CLI::App* sub : cli.get_subcommands({}))
      if (sub->get_name() == a.help_topic) {
        // The program's name is passed as a prefix, so the usage line shows the command as it has
        // to be typed.
        out(sub->help(cli.get_name()));
        return EXIT_DONE;
      }
    return fail(EXIT_USAGE, "help: no command \"" + a.help_topic + "\"; trelliq-ctl help lists them");
  }
  if (int r = check_ranges(c, a)) return r;

  int code = EXIT_DONE;
  // Declared at this level so that both files stay open through run_command() and are closed on
  // every return from here on.
  OutFile log;
  OutFile trace_file;
  if (*c.dump && !a.binary_file.empty()) code = check_dump_file(a.binary_file);
  if (*c.term && !a.term_log.empty()) log = open_output(a.term_log, "ab", "--log", code);
  if (*c.step && !a.step_trace.empty()) trace_file = open_output(a.step_trace, "wb", "--trace", code);
  if (code != EXIT_DONE) return code;

  app().debug = a.debug ? 1 : 0;
  // Trace text goes to standard error, which leaves standard output to the result that a script
  // reads.
  set_trace_stream(stderr);
  wire_session();
  TermFrontend fe(a.quiet);
  // Ctl holds a reference to fe, so fe has to be declared before it and outlive the command.
  const Ctl ctl{a.json, a.quiet, fe};
  // Returns before any port is opened, so listing ports needs no board and does not disturb one.
  if (*c.ports) return cmd_ports(ctl);

  if (int r = open_board_port(a.port)) return r;
  code = run_command(c, a, ctl, log.get(), trace_file.get());
  // The line may have been lost during the command, so there may be nothing left to close. The
  // exit code is the command's and is not altered by closing.
  if (session().connected()) session().close_port();
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  console_init();
  signal(SIGXFSZ, SIG_IGN);  // a file size limit fails the write (EFBIG), which says so
  // output_error() can be asked only after run() has returned, since a command may print as its
  // last act. A failed write turns 0 into 1, but a code that already tells of a failure, such as
  // 4, is kept.
  const int code = run(argc, argv);
  // A result that did not reach standard output is a failure, whatever came before it.
  if (const std::string why = output_error(); !why.empty())
    return fail(code == EXIT_DONE ? EXIT_FAILED : code, why);
  return code;
}
