/*
 * Gives a test a private runtime directory and virtual boards, attaches the loader's port to one
 * of them, and checks what bytes reached it. connect() goes through start() and then opens the new
 * board's slave; close() takes both down again. The port and the board state live in session() and
 * app(), outside the object. The free functions turn .ram text and board logs into plain bytes
 * that a test can compare.
 */
#include "board_session.h"
#include "core_reset.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "core/app_state.h"
#include "core/serial/port.h"

namespace fs = std::filesystem;

namespace {
constexpr int BARRIER_WAIT_MS = 5000;
}  // namespace

// A failed EXPECT does not stop the test, so ready() still has to be asked. runtime_ must stay
// declared before dir_, which is initialised from it.
BoardSession::BoardSession(const std::string& prefix) : runtime_(prefix), dir_(runtime_.path()) {
  EXPECT_FALSE(dir_.empty()) << "cannot make a directory for " << prefix;
}

BoardSession::~BoardSession() { close(); }

BoardOptions BoardSession::unpublished() {
  BoardOptions options;
  options.publish = false;
  return options;
}

VirtualBoard& BoardSession::start(BoardOptions options) {
  // Boards sit on the heap, so a reference handed out earlier stays valid when the vector grows.
  boards_.push_back(std::make_unique<VirtualBoard>(std::move(options)));
  VirtualBoard& b = *boards_.back();
  EXPECT_TRUE(b.start()) << b.last_error();
  return b;
}

VirtualBoard& BoardSession::connect(BoardOptions options, BoardState state) {
  VirtualBoard& b = start(std::move(options));
  EXPECT_TRUE(open_port(b.slave_path())) << last_open_error();
  app().board_state = state;
  return b;
}

std::string BoardSession::write_file(const std::string& name, const std::string& text) const {
  const fs::path p = dir_ / name;
  // The temporary stream closes at the end of this statement, so the text is flushed before the
  // path is returned.
  std::ofstream(p, std::ios::binary) << text;
  return p.string();
}

void BoardSession::expect_nothing_sent(unsigned long writes_before, VirtualBoard* behind_port) {
  EXPECT_EQ(session().writes(), writes_before) << "a port was written to";
  VirtualBoard* board = behind_port ? behind_port : (boards_.empty() ? nullptr : boards_.front().get());
  // Offline the board's port is closed: whatever was written would be in its log by now.
  if (board && !session().connected()) EXPECT_EQ(board->received(), "");
  if (!board || !session().connected()) return;
  // Must follow the count check above, because this newline goes out through session().send()
  // itself.
  ASSERT_EQ(test_write("\n", 1), 1);
  EXPECT_TRUE(board->wait_received("\n", BARRIER_WAIT_MS));
  EXPECT_EQ(board->received(), "\n");
}

void BoardSession::close() {
  // A test may have moved the loader to another port since: whichever is open is closed.
  if (session().has_port()) session().close_port();
  // Boards go last, so the port is closed while its board still exists.
  boards_.clear();
}

std::map<unsigned, unsigned> ram_data_bytes(const std::string& text) {
  std::map<unsigned, unsigned> bytes;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    if (line.size() < 5 || line[4] != ':' || line[0] == ';') continue;
    unsigned addr = std::stoul(line.substr(0, 4), nullptr, 16);
    // Takes groups of one space and two hex digits, stopping at the first column that is not a
    // space. "0200: A9 01" reads at columns 5 and 8 and gives 0x200 = 0xA9, 0x201 = 0x01.
    for (std::size_t i = 5; i + 2 < line.size() && line[i] == ' '; i += 3)
      bytes[addr++] = std::stoul(line.substr(i + 1, 2), nullptr, 16);
  }
  return bytes;
}

// The order is whatever the directory iterator yields.
std::vector<fs::path> example_programs(const fs::path& source_dir) {
  std::vector<fs::path> examples;
  for (const auto& e : fs::directory_iterator(source_dir / "examples"))
    if (e.path().extension() == ".ram") examples.push_back(e.path());
  return examples;
}

std::string file_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

namespace {

// The bytes of a board log's lines of one direction (" rx \"" or " tx \"").
std::string logged_bytes(const fs::path& log, const char* direction) {
  std::string out;
  std::istringstream lines(file_text(log));
  for (std::string line; std::getline(lines, line);) {
    const std::size_t at = line.find(direction);
    if (at == std::string::npos || line.empty() || line.back() != '"') continue;
    // The direction marker is five characters long, and the sixth taken off is the closing quote:
    // with at = 10 and a line of 18, two characters from column 15 remain.
    const std::string_view quoted = std::string_view(line).substr(at + 5, line.size() - at - 6);
    for (std::size_t i = 0; i < quoted.size(); ++i) {
      if (quoted[i] != '\\' || i + 1 >= quoted.size()) {
        out += quoted[i];
        continue;
      }
      const char e = quoted[++i];
      if (e == 'r') {
        out += '\r';
      } else if (e == 'n') {
        out += '\n';
      } else if (e == 't') {
        out += '\t';
      } else if (e == 'x' && i + 2 < quoted.size()) {
        // For \x41, i stands on the x and the digits follow, giving 'A'; the skip of two leaves i
        // on the last digit for the loop to step past.
        out += static_cast<char>(std::stoi(std::string(quoted.substr(i + 1, 2)), nullptr, 16));
        i += 2;
      } else {
        out += e;  // \\ and \"
      }
    }
  }
  return out;
}

}  // namespace

std::string logged_received(const fs::path& log) { return logged_bytes(log, " rx \""); }
std::string logged_sent(const fs::path& log) { return logged_bytes(log, " tx \""); }
