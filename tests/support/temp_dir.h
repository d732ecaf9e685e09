// Temporary directories of a test's own.
//   TempDir(prefix)           a fresh directory under the system's temporary folder, removed with
//                             everything in it; path() is empty when it could not be made
//   link(name, target)        a symbolic link in it to target; the link's path
//   ScopedRuntimeDir(prefix)  XDG_RUNTIME_DIR pointed at a TempDir of its own while it lives, so
//                             parallel tests never see each other's published boards
//   test_board_name()         the running test's name as a board name (letters, digits, "_")
// In a namespace of its own: several test files have a TempDir of their own.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <system_error>

namespace test_support {

class TempDir {
 public:
  explicit TempDir(const std::string& prefix = "trelliq-test") {
    std::string templ = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (mkdtemp(templ.data())) path_ = templ;
  }
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }

  std::string link(const std::string& name, const std::string& target) const {
    const std::string p = path_ + "/" + name;
    std::filesystem::create_symlink(target, p);
    return p;
  }

 private:
  std::string path_;
};

class ScopedRuntimeDir {
 public:
  explicit ScopedRuntimeDir(const std::string& prefix = "trelliq-runtime") : dir_(prefix) {
    if (const char* old = getenv("XDG_RUNTIME_DIR")) {
      had_ = true;
      saved_ = old;
    }
    if (!dir_.path().empty()) setenv("XDG_RUNTIME_DIR", dir_.path().c_str(), 1);
  }
  ~ScopedRuntimeDir() {
    if (had_)
      setenv("XDG_RUNTIME_DIR", saved_.c_str(), 1);
    else
      unsetenv("XDG_RUNTIME_DIR");
  }
  ScopedRuntimeDir(const ScopedRuntimeDir&) = delete;
  ScopedRuntimeDir& operator=(const ScopedRuntimeDir&) = delete;

  const std::string& path() const { return dir_.path(); }

 private:
  TempDir dir_;
  bool had_ = false;
  std::string saved_;
};

inline std::string test_board_name() {
  std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

}  // namespace test_support
