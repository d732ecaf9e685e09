// A board on another machine: a real ser2net on 127.0.0.1 in front of a virtual board, reached
// through socket:// and rfc2217://.
//   network_bench [socket|rfc2217|both] [fetch-bytes]
// The walker's fetch of 64 KiB from a board that sends at the line's pace (38400 8N2): time over
// the answer's wire time (goal <= 1.05) and bytes differing (goal 0). A 32 KiB load into a board
// that takes its input at once: time over the file's wire time (writes last their wire time, so
// this is what a real line behind the server would see).
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_board.h"
#include "core_reset.h"
#include "core/app_state.h"
#include "core/inspect/walker.h"
#include "core/monitor/load.h"
#include "core/monitor/run_control.h"
#include "core/serial/network_port.h"
#include "core/serial/port.h"
#include "recording_frontend.h"
#include "ser2net_server.h"
#include "virtual_board.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// A baud of 0 gives a board that does not pace its output; 38400 gives one that sends at the
// line's speed.
BoardOptions board_options(int baud) {
  BoardOptions opts;
  opts.publish = false;
  opts.baud = baud;
  return opts;
}

// A board served by ser2net, opened by the loader through url's scheme.
struct Served {
  // Declared before server, so the board is constructed first and destroyed last: ser2net is given
  // this board's slave path and must not outlive it.
  VirtualBoard board;
  Ser2net server;
  // Stays empty when the board or ser2net fails to start; open() takes that as the sign of
  // failure, as a constructor has no result to return.
  std::string url;
  Served(int baud, const std::string& scheme, const std::string& dir) : board(board_options(baud)), server(dir) {
    if (!board.start()) {
      std::fprintf(stderr, "virtual board: %s\n", board.last_error().c_str());
      return;
    }
    const auto kind = scheme == "rfc2217" ? Ser2net::Kind::Rfc2217 : Ser2net::Kind::Raw;
    if (!server.start(board.slave_path(), kind)) {
      std::fprintf(stderr, "ser2net: %s\n", server.error().c_str());
      return;
    }
    url = server.url(scheme);
  }
  // Returns false without a second message if the constructor has already reported why there is no
  // url. The port it opens belongs to the global session, so callers close it themselves.
  bool open() {
    if (url.empty()) return false;
    open_port(url);
    if (!session().connected()) {
      std::fprintf(stderr, "cannot open %s: %s\n", url.c_str(), last_open_error().c_str());
      return false;
    }
    app().board_state = BoardState::Connected;
    return true;
  }
};

int fetch(const std::string& scheme, unsigned bytes, const std::string& dir) {
  // The last address, inclusive: 0x10000 bytes end at 0xffff, which fits 16 bits where the count
  // itself would not. A count of 0 would wrap to 0xffff, so main rules it out.
  const auto end = static_cast<std::uint16_t>(bytes - 1);
  char request[32];
  std::snprintf(request, sizeof request, "md 0 %x\n", bytes);

  // The answer's size, from a board that is not paced and holds the same memory.
  std::size_t wire_bytes = 0;
  {
    // Counting the bytes on an unpaced board takes little time and leaves the paced fetch
    // untouched. fill_memory starts from a fixed seed, so both boards hold the same bytes. The
    // port is closed at the end of the block because the session is shared with the fetch that
    // follows.
    VirtualBoard counter(board_options(0));
    if (!counter.start()) return 1;
    fill_memory(counter);
    open_port(counter.slave_path());
    if (!session().connected()) return 1;
    wire_bytes = answer_bytes(request);
    session().close_port();
  }

  Served s(38400, scheme, dir);
  fill_memory(s.board);
  if (!s.open()) return 1;
  RecordingFrontend fe;
  fe.create_window(Win::Memory);
  app().start_addr = 0;
  app().end_addr = end;
  const auto t0 = Clock::now();
  do_disp_mem(0, end, WalkerView::HexDump, 1);
  const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  // Read straight from the virtual board, not over the line, so it can serve as the reference for
  // what the walker stored.
  const std::vector<std::uint8_t> memory = s.board.memory(0, bytes);
  unsigned differ = 0;
  // The shadow is indexed by board address; the same index fits both sides because the fetch
  // starts at 0.
  for (unsigned a = 0; a < bytes; ++a) differ += app().mem_shadow[a] != memory[a];
  const WalkerFetch got = walker_last_fetch();
  session().close_port();

  const double wire = static_cast<double>(wire_bytes) / LINE_BYTES_PER_SECOND;
  std::printf("%s:// walker fetch: %s", scheme.c_str(), request);
  std::printf("  answer bytes         %zu\n", wire_bytes);
  std::printf("  fetch time           %.3f s\n", seconds);
  std::printf("  wire time            %.3f s\n", wire);
  std::printf("  ratio                %.4f (goal <= 1.05)\n", seconds / wire);
  std::printf("  bytes received       %u of %u\n", got.received, got.requested);
  std::printf("  bytes differing      %u (goal 0)\n", differ);
  // The ratio is only printed. The exit status depends on the bytes matching and on the walker
  // having received as many as it requested.
  return differ == 0 && got.received == got.requested ? 0 : 1;
}

// Returns the .ram text and leaves in bytes the data it encodes, for the comparison with the
// board's RAM after the load.
std::string program_text(std::vector<std::uint8_t>& bytes) {
  constexpr unsigned start = 0x4000;
  bytes.resize(32 * 1024);
  // i * 31 alone repeats every 256 bytes; adding i >> 8 shifts each page by one, so offset 0 holds
  // 0x00 and offset 256 holds 0x01, and a page loaded at the wrong place shows up.
  for (unsigned i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>((i * 31 + (i >> 8)) & 0xFF);
  std::string text = "; network_bench: 32 KiB of generated data\r\n";
  for (unsigned off = 0; off < bytes.size(); off += 16) {
    char line[64];
    int n = std::snprintf(line, sizeof line, "%04X:", start + off);
    // n is where the next byte's text goes: 5 characters of address plus 16 x 3 make 53, which
    // fits line with its terminator.
    for (unsigned i = 0; i < 16; ++i) n += std::snprintf(line + n, sizeof line - n, " %02X", bytes[off + i]);
    text += std::string(line, static_cast<std::size_t>(n)) + "\r\n";
  }
  return text + "END\r\n";
}

int load(const std::string& scheme, const std::string& dir) {
  std::vector<std::uint8_t> bytes;
  const std::string text = program_text(bytes);
  const std::string file = dir + "/bench.ram";
  std::ofstream(file, std::ios::binary) << text;

  // The board itself does not pace here, so the load time shows the pace of the host's writes
  // through the server.
  Served s(0, scheme, dir);
  if (!s.open()) return 1;
  RecordingFrontend fe;
  fe.file_answer = file;
  const auto t0 = Clock::now();
  load_ram();
  const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  const bool holds = s.board.memory(0x4000, bytes.size()) == bytes;
  session().close_port();

  const double wire = static_cast<double>(text.size() + 5) / LINE_BYTES_PER_SECOND;  // "load\n" too
  std::printf("%s:// load of 32 KiB (%zu bytes of records)\n", scheme.c_str(), text.size());
  std::printf("  load time            %.3f s (%s)\n", seconds, fe.status.c_str());
  std::printf("  wire time            %.3f s\n", wire);
  std::printf("  ratio                %.4f\n", seconds / wire);
  std::printf("  board RAM            %s\n", holds ? "holds the program" : "DIFFERS from the program");
  // Both are required: matching RAM and a final status text that begins with "Loaded".
  return holds && fe.status.rfind("Loaded", 0) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string which = argc > 1 ? argv[1] : "both";
  // Base 0 accepts decimal and 0x forms, so 4096 and 0x1000 ask for the same fetch. Text that is
  // no number gives 0, which the next line turns into the full 64 KiB.
  unsigned bytes = argc > 2 ? static_cast<unsigned>(std::strtoul(argv[2], nullptr, 0)) : 0x10000;
  if (bytes == 0 || bytes > 0x10000) bytes = 0x10000;
  std::string tmpl = (fs::temp_directory_path() / "network_bench.XXXXXX").string();
  if (!mkdtemp(tmpl.data())) return 1;
  const std::string dir = tmpl;
  setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
  reset_core();

  int status = 0;
  for (const std::string scheme : {"socket", "rfc2217"}) {
    if (which != "both" && which != scheme) continue;
    // Results are or-ed, so a failed fetch still lets the load and the other scheme run. Each call
    // builds its own board and server and tears them down on return.
    status |= fetch(scheme, bytes, dir);
    status |= load(scheme, dir);
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  return status;
}
