// Command-line options of trelliq_load.
//   parse_options(args)                  args as main sees them after the toolkit took its own
//                                        (args[0] is the program name); pure, no I/O
//   restore_double_dash(original, args)  puts back the lone "--" that the toolkit removes
//   names_a_port(arg)                    whether a bare argument names a port: a character device
//                                        (or a link to one) or a network port name
//   choose_port(opts, remembered)        the port when -p named none: the last bare argument that
//                                        names a port, else the port remembered, else the default
//   options_trace(opts)                  the "cmdline options:" trace text
//   apply_options(opts)                  copies the options into app() and traces them
#pragma once

#include <string>
#include <vector>

#include "core/app_state.h"

enum class OptionAction {
  Run,      // go on with the start-up sequence
  Version,    // the version screen on standard output, status 0
  Help,       // the usage screen on standard output, status 0
  BadOption,  // the usage screen on standard error, status 2
};

struct Options {
  int debug = 0;
  int terminal = 0;
  int offline = 0;
  std::string portname = DEFAULT_PORT;
  bool port_given = false;         // by -p (or --port): bare arguments do not change it
  std::vector<std::string> bare;   // the arguments without a prefix, in order
  OptionAction action = OptionAction::Run;
  std::string error;  // for a bad option: what is wrong, shown above the usage screen
};

// Options begin with "-" or "--"; anything else (a bare name, an absolute path) is kept in bare,
// for choose_port. -v and -h end parsing at once; an unknown option, an upper-case letter, a bare
// "-" or "--", -p without a port name, a port name longer than the system's path limit, or a
// network port name (socket://, rfc2217://...) that does not parse, given to -p or bare, is a
// bad option.
Options parse_options(const std::vector<std::string>& args);

bool names_a_port(const std::string& arg);
void choose_port(Options& opts, const std::string& remembered);

// The toolkit drops the first lone "--" and leaves the arguments after it untouched, so its
// place is found by counting from the end.
std::vector<std::string> restore_double_dash(const std::vector<std::string>& original,
                                             const std::vector<std::string>& args);

std::string options_trace(const Options& opts);
void apply_options(const Options& opts);
