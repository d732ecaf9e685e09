// The command line of trelliq_load: NUL-separated arguments.
// Properties: the port name comes from the arguments (or is the default) and fits a path;
// parsing stops for good at -v or the usage screen; an appended "-o" only sets offline;
// the lone "--" the toolkit drops is put back where it stood.
#include <climits>

#include "core/options.h"
#include "fuzz_check.h"

namespace {

bool same(const Options& a, const Options& b) {
  return a.debug == b.debug && a.terminal == b.terminal && a.offline == b.offline &&
         a.portname == b.portname && a.action == b.action;
}

bool comes_from(const std::string& value, const std::vector<std::string>& args) {
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a.size() >= value.size() && a.compare(a.size() - value.size(), value.size(), value) == 0)
      return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput in(data, size);
  std::vector<std::string> args{"trelliq_load"};
  while (!in.empty() && args.size() < 64) args.emplace_back(in.field());

  const Options opts = parse_options(args);
  FUZZ_CHECK(same(opts, parse_options(args)), "parsing is a pure function");

  if (opts.action == OptionAction::Run) {
    FUZZ_CHECK(opts.portname == DEFAULT_PORT || comes_from(opts.portname, args),
               "the port name is the end of an argument");
    FUZZ_CHECK(opts.portname.size() < PATH_MAX, "the port name fits a path");
    FUZZ_CHECK(opts.debug <= 1 && opts.terminal <= 1 && opts.offline <= 1, "flags are 0 or 1");

    std::vector<std::string> more = args;
    more.push_back("-o");
    Options expect = opts;
    expect.offline = 1;
    FUZZ_CHECK(same(parse_options(more), expect), "an appended -o changes only offline");

    more.back() = "-v";
    FUZZ_CHECK(parse_options(more).action == OptionAction::Version, "an appended -v shows the version");
    FUZZ_CHECK(options_trace(opts).find("  portname=" + opts.portname + "\n") != std::string::npos,
               "the trace shows the port name");
  } else {
    std::vector<std::string> more = args;
    more.push_back("--version");
    more.push_back("-p/dev/ttyS0");
    FUZZ_CHECK(same(parse_options(more), opts), "nothing after -v or the usage screen counts");
  }

  // What the toolkit does with a lone "--": it drops the first and keeps the rest as they are.
  std::vector<std::string> dropped = args;
  for (std::size_t i = 1; i < dropped.size(); ++i) {
    if (dropped[i] == "--") {
      dropped.erase(dropped.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
  }
  FUZZ_CHECK(restore_double_dash(args, dropped) == args, "the dropped \"--\" comes back in its place");
  FUZZ_CHECK(restore_double_dash(args, args) == args, "a kept \"--\" is not doubled");
  return 0;
}
