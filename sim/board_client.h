// A plain termios client of a board's line, for tests and the pace benchmark.
//   BoardClient::open(path)         open raw, 38400 8N2, non-blocking; false with errno set
//   send(bytes)                     write all of them
//   read_until(needle, timeout_ms)  read until the text holds needle; returns all that was read
//   read_for(ms)                    read whatever arrives within ms
//   found()                         whether the last read_until met its needle
#pragma once

#include <string>
#include <string_view>

class BoardClient {
 public:
  BoardClient() = default;
  ~BoardClient();
  BoardClient(const BoardClient&) = delete;
  BoardClient& operator=(const BoardClient&) = delete;

  bool open(const std::string& path);
  void close();
  bool is_open() const { return fd_ >= 0; }
  int descriptor() const { return fd_; }
  bool send(std::string_view bytes);
  // Everything up to and including needle; what follows stays for the next read.
  std::string read_until(std::string_view needle, int timeout_ms);
  bool found() const { return found_; }
  std::string read_for(int ms);

 private:
  bool fill(int timeout_ms);
  int fd_ = -1;
  std::string buf_;
  bool found_ = false;
};
