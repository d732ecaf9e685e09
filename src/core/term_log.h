// The terminal's live log: every byte the board sends, appended to a file as it arrives.
//   open(path, mode)     starts the log (Append keeps what the file holds, Replace empties it);
//                        false with error() when the file cannot be opened
//   write(bytes)         appends bytes at once (each write reaches the file before it returns,
//                        so nothing waits for a flush); false with error() when the file did
//                        not take them all: the log is closed (failed_path() was its file), what
//                        it took stays
//   pause() / resume()   the file closed while the line is lost, opened again (appending) when
//                        it comes back; resume() fails like open()
//   stop()               closed for good
//   active()             a log was started and not stopped (paused or not)
//   path(), name()       the file, and its last component for the connection field
//   bytes()              bytes written since open()
// SIGXFSZ is ignored by the programs, so a file size limit is EFBIG here like any other error.
#pragma once

#include <string>
#include <string_view>

enum class LogMode { Append, Replace };

class TerminalLog {
 public:
  TerminalLog() = default;
  ~TerminalLog();
  TerminalLog(const TerminalLog&) = delete;
  TerminalLog& operator=(const TerminalLog&) = delete;

  bool open(const std::string& path, LogMode mode);
  bool write(std::string_view bytes);
  void pause();
  bool resume();
  void stop();

  [[nodiscard]] bool active() const { return !path_.empty(); }
  [[nodiscard]] bool paused() const { return active() && fd_ < 0; }
  [[nodiscard]] const std::string& path() const { return path_; }
  [[nodiscard]] std::string name() const;
  [[nodiscard]] const std::string& error() const { return error_; }
  [[nodiscard]] const std::string& failed_path() const { return failed_path_; }
  [[nodiscard]] unsigned long long bytes() const { return bytes_; }

 private:
  bool open_fd(int flags);
  void close_fd();

  std::string path_;
  std::string error_;
  std::string failed_path_;  // the file of the log a failed write stopped
  int fd_ = -1;
  unsigned long long bytes_ = 0;
};
