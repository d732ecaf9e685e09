/*
 * Turns the command line into an Options value, settles the port name and copies the result into
 * the application state. parse_options gathers switches and bare words and stops at the first
 * mistake. choose_port then looks through the bare words, so it has to run before apply_options,
 * which copies the name it settled. restore_double_dash works on the raw argument lists instead,
 * putting back a "--" that the toolkit removed.
 */
#include "core/options.h"

#include <sys/stat.h>

#include <climits>
#include <cstddef>
#include <string_view>

#include "core/serial/network_name.h"
#include "core/trace.h"

namespace {

// Long names and how much of the argument must match: "port" and "version" accept any tail
// (--portname=..., --versionXYZ), the others only the whole word.
struct LongOption {
  std::string_view name;
  bool prefix_match;
  char letter;
};
constexpr LongOption long_options[] = {
    {"debug", false, 'd'},    {"offline", false, 'o'}, {"port", true, 'p'},
    {"terminal", false, 't'}, {"version", true, 'v'},  {"help", false, 'h'},
};

char long_option_letter(std::string_view rest) {
  for (const LongOption& o : long_options) {
    // rest still carries any "=value", so "port=X" matches by its prefix while "debug=1" matches
    // nothing.
    if (o.prefix_match ? rest.substr(0, o.name.size()) == o.name : rest == o.name) return o.letter;
  }
  return '\0';
}

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The longest name open() accepts.
constexpr std::size_t MAX_PORT_NAME = PATH_MAX - 1;

// Whatever was parsed before the mistake stays in the returned options.
Options bad_option(Options opts, std::string error) {
  opts.action = OptionAction::BadOption;
  opts.error = std::move(error);
  return opts;
}

// A network name that does not parse is a mistake in the command line, not a port to try.
bool bad_network_name(std::string_view value, std::string& error) {
  NetworkNameParse net = parse_network_name(value);
  if (net.status != NetworkNameParse::Status::Bad) return false;
  error = net.error;
  return true;
}

}  // namespace

Options parse_options(const std::vector<std::string>& args) {
  Options opts;
  // args[0] is the program's own name.
  for (std::size_t i = 1; i < args.size(); ++i) {
    std::string_view arg = args[i];
    if (arg.empty()) continue;
    if (arg[0] != '-') {
      // Other bare words are only collected here; whether one names a port is decided in
      // choose_port.
      if (std::string error; bad_network_name(arg, error)) return bad_option(std::move(opts), error);
      opts.bare.emplace_back(arg);
      continue;
    }
    // Messages quote the argument as typed, since arg is cut down from here on.
    const std::string& typed = args[i];
    arg.remove_prefix(1);
    char letter;
    if (!arg.empty() && arg[0] == '-') {
      arg.remove_prefix(1);
      // The letter must be found before the name is stripped below.
      letter = long_option_letter(arg);
      // --port=X and --portname=X both leave =X.
      while (!arg.empty() && (is_ascii_letter(arg[0]) || arg[0] == '-')) arg.remove_prefix(1);
    } else {
      letter = arg.empty() ? '\0' : arg[0];  // a bare "-" has no letter
      if (!arg.empty()) arg.remove_prefix(1);
    }
    // After this "-pX", "-p=X" and "--port=X" all leave X.
    if (!arg.empty() && arg[0] == '=') arg.remove_prefix(1);

    switch (letter) {
      case 'd':
        opts.debug = 1;
        break;
      case 'o':
        opts.offline = 1;
        break;
      case 'p': {
        std::string_view value = arg;
        // "-p /dev/ttyUSB0", as every Linux program takes it.
        if (value.empty() && i + 1 < args.size() && (args[i + 1].empty() || args[i + 1][0] != '-')) {
          // Advancing i consumes the name, so the loop does not meet it again as a bare word. An
          // empty next argument is taken too and ends in the error below, while "-p -t" leaves
          // "-t" alone and reports the missing name.
          value = args[++i];
        }
        if (value.empty()) return bad_option(std::move(opts), "option \"" + typed + "\" needs a port name");
        if (value.size() > MAX_PORT_NAME)
          return bad_option(std::move(opts),
                            "the port name is longer than " + std::to_string(MAX_PORT_NAME) + " characters");
        if (std::string error; bad_network_name(value, error)) return bad_option(std::move(opts), error);
        opts.portname = std::string(value);
        opts.port_given = true;
        break;
      }
      case 't':
        opts.terminal = 1;
        break;
      case 'v':
        opts.action = OptionAction::Version;
        // Arguments after this one are not looked at, so a mistake behind it goes unreported; one
        // before it has already ended the parse.
        return opts;
      case 'h':
        opts.action = OptionAction::Help;
        return opts;
      default:
        return bad_option(std::move(opts), "unknown option \"" + typed + "\"");
    }
  }
  return opts;
}

bool names_a_port(const std::string& arg) {
  if (parse_network_name(arg).status == NetworkNameParse::Status::Ok) return true;
  struct stat st {};
  // Only the file's type is asked for; the device is not opened.
  return stat(arg.c_str(), &st) == 0 && S_ISCHR(st.st_mode);  // stat follows a link to its device
}

void choose_port(Options& opts, const std::string& remembered) {
  if (opts.port_given) return;
  // Searched from the back, so the last bare word that names a port wins, and words that name none
  // are passed over.
  for (auto it = opts.bare.rbegin(); it != opts.bare.rend(); ++it) {
    if (names_a_port(*it)) {
      opts.portname = *it;
      return;
    }
  }
  // Last in rank, after the option and the bare words; with nothing remembered, portname keeps the
  // value it had.
  if (!remembered.empty()) opts.portname = remembered;
}

std::vector<std::string> restore_double_dash(const std::vector<std::string>& original,
                                             const std::vector<std::string>& args) {
  std::size_t dd = 1;
  while (dd < original.size() && original[dd] != "--") ++dd;
  if (dd >= original.size()) return args;
  // The place is counted from the end, because the toolkit may also have removed options of its
  // own before the "--". With "prog -d -- x" and args "prog -d x", after is 1 and at is 2, so "--"
  // goes back in front of x.
  const std::size_t after = original.size() - dd - 1;
  // This also keeps at at 1 or more, so args[at - 1] below exists and nothing is inserted before
  // the program's name.
  if (args.size() < 1 + after) return args;  // not what the toolkit does; leave it
  const std::size_t at = args.size() - after;
  if (args[at - 1] == "--") return args;  // the toolkit kept it
  std::vector<std::string> restored = args;
  restored.insert(restored.begin() + static_cast<std::ptrdiff_t>(at), "--");
  return restored;
}

std::string options_trace(const Options& opts) {
  std::string t = "cmdline options:\n";
  t += "  debug=" + std::to_string(opts.debug) + "\n";
  t += "  terminal=" + std::to_string(opts.terminal) + "\n";
  t += "  portname=" + opts.portname + "\n";
  t += "  offline=" + std::to_string(opts.offline) + "\n";
  t += "\n";
  return t;
}

void apply_options(const Options& opts) {
  AppState& s = app();
  s.debug = opts.debug;
  s.terminal = opts.terminal;
  s.offline = opts.offline;
  s.portname = opts.portname;
  // Traced last, once debug holds the level given on the command line.
  trace_text(options_trace(opts));
}
