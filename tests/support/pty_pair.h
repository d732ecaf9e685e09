// A pseudo-terminal pair for tests that play the board's side of the line.
//   PtyPair()                       opens the master side; ok()/error() tell whether it worked
//   slave_path()                    the /dev/pts/N path the loader opens
//   send(bytes)                     board -> loader, all bytes at once
//   send_later(script)              pieces written from a thread, each after its pause in ms
//   wait_sent()                     until every send_later piece is written
//   received(quiet_ms)              loader -> board: what arrives until quiet_ms pass with nothing new
//   read_until(needle, timeout_ms)  loader -> board until needle arrived (or timeout); all read so far
//   open_slave()                    a descriptor of the slave of our own (O_NOCTTY), closed with the pair
//   hang_up()                       closes the master: the loader's side sees a hung-up line
#pragma once

#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

class PtyPair {
 public:
  struct Piece {
    int pause_ms;
    std::string bytes;
  };

  PtyPair();
  ~PtyPair();
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  bool ok() const { return master_ >= 0; }
  const std::string& error() const { return error_; }
  const std::string& slave_path() const { return slave_path_; }
  int master_fd() const { return master_; }

  bool send(std::string_view bytes);
  void send_later(std::vector<Piece> script);
  void wait_sent();
  std::string received(int quiet_ms = 100);
  std::string read_until(std::string_view needle, int timeout_ms);
  int open_slave();
  void hang_up();

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string slave_path_;
  std::string error_;
  std::vector<std::thread> senders_;
};
