/*
 * Checks save_text_file against a real temporary folder: what the file holds, its permissions, and
 * which names the folder contains afterwards. Listing the folder after a save is how leftover
 * temporary files are caught. The cases go from new files through replacing and symbolic links to
 * failures, where the old content must survive.
 */
#include "core/save_text.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "board_session.h"
#include "file_size_limit.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Truncates an existing file. The temporary stream closes at the end of the statement, so the text
// is in the file before the next line runs.
void write_file(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  // Directory order is unspecified; sorting lets the tests compare whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

mode_t mode_of(const std::string& path) {
  struct stat st {};
  stat(path.c_str(), &st);
  // Keeps the permission bits plus setuid, setgid and sticky, and drops the file type.
  return st.st_mode & 07777;
}

class SaveText : public ::testing::Test {
 protected:
  test_support::TempDir dir{"trelliq-save"};
  std::string at(const std::string& name) const { return dir.path() + "/" + name; }
};

// Board text is bytes: a session log keeps every one of them.
const std::string SESSION = std::string("# md 4000 10\r\n4000: 00 01 \xB0 %d %s\0end\n", 36);

TEST_F(SaveText, NewFileHoldsTheTextByteForByteAndNothingElseIsLeft) {
  const std::string path = at("session.txt");
  SaveResult r = save_text_file(path, SESSION, false);
  EXPECT_EQ(r.status, SaveStatus::Saved) << r.reason;
  EXPECT_EQ(file_text(path), SESSION);
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"session.txt"});
  // umask can be read only by setting it, so it is set to 0 and put back at once. A mask of 022
  // makes the expected mode 0644.
  mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(mode_of(path), 0666 & ~mask);
}

TEST_F(SaveText, EmptyViewGivesAnEmptyFile) {
  const std::string path = at("empty.txt");
  EXPECT_EQ(save_text_file(path, "", false).status, SaveStatus::Saved);
  EXPECT_TRUE(fs::exists(path));
  EXPECT_EQ(fs::file_size(path), 0u);
}

TEST_F(SaveText, ExistingFileIsLeftAloneUnlessReplacing) {
  const std::string path = at("dump.txt");
  write_file(path, "the old dump\n");
  SaveResult r = save_text_file(path, SESSION, false);
  // Exists is a status of its own, distinct from Failed, when replacing was not allowed.
  EXPECT_EQ(r.status, SaveStatus::Exists);
  EXPECT_EQ(file_text(path), "the old dump\n");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"dump.txt"});
}

TEST_F(SaveText, ReplacingKeepsTheOldFilesPermissions) {
  const std::string path = at("dump.txt");
  // Longer than the new text, so overwriting in place without truncating would leave a visible
  // tail.
  write_file(path, "the old dump, longer than the new text\n");
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  SaveResult r = save_text_file(path, "new\n", true);
  EXPECT_EQ(r.status, SaveStatus::Saved) << r.reason;
  EXPECT_EQ(file_text(path), "new\n");
  EXPECT_EQ(mode_of(path), 0640u);
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"dump.txt"});
}

// Renaming a new file over the link's own path would turn the link into a regular file, so the
// save has to work on the file it points to.
TEST_F(SaveText, ALinkStaysALinkAndTheFileItNamesIsReplaced) {
  fs::create_directory(at("logs"));
  const std::string real = at("logs/real.txt");
  write_file(real, "old\n");
  const std::string link = dir.link("latest.txt", real);
  EXPECT_EQ(save_text_file(link, SESSION, true).status, SaveStatus::Saved);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(file_text(real), SESSION);
  EXPECT_EQ(names_in(at("logs")), std::vector<std::string>{"real.txt"});
}

// Every failure leaves what was there as it was, leaves no temporary file, and says why.
TEST_F(SaveText, FailuresSayWhyAndLeaveTheFolderAsItWas) {
  fs::create_directory(at("a folder"));
  write_file(at("a folder/inside.txt"), "kept\n");
  // Opening a FIFO for writing normally blocks until a reader appears, and there is none here, so
  // the save must recognise it without such an open.
  ASSERT_EQ(mkfifo(at("pipe").c_str(), 0600), 0);
  struct Case {
    const char* what;
    std::string path;
    bool replace;
    std::string reason;
  };
  // The folder and the pipe are tried with replace on, since otherwise their mere existence could
  // end the save with Exists.
  const Case cases[] = {
      {"folder that does not exist", at("missing/session.txt"), false, "No such file or directory"},
      {"a folder in the file's place", at("a folder"), true, "Is a directory"},
      {"not a regular file", at("pipe"), true, "Not a regular file"},
      {"no name", "", false, "No such file or directory"},
  };
  // One snapshot serves all cases, as each must leave the folder unchanged.
  const auto before = names_in(dir.path());
  for (const Case& c : cases) {
    SaveResult r = save_text_file(c.path, SESSION, c.replace);
    EXPECT_EQ(r.status, SaveStatus::Failed) << c.what;
    EXPECT_EQ(r.reason, c.reason) << c.what;
    EXPECT_EQ(names_in(dir.path()), before) << c.what;
  }
  EXPECT_EQ(file_text(at("a folder/inside.txt")), "kept\n");
  EXPECT_TRUE(fs::is_fifo(at("pipe")));
}

// A disk that fills up half way: the file size limit makes the write fail as a full disk does.
TEST_F(SaveText, WriteThatFailsHalfWayLeavesTheOldFileWhole) {
  const std::string path = at("session.txt");
  const std::string old_text = "the old session log\n";
  write_file(path, old_text);

  // Declared outside the block so that the result outlives the limit, which is gone before the
  // checks run.
  SaveResult r;
  {
    test_support::FileSizeLimit limit(4096);
    ASSERT_TRUE(limit.ok());
    // 64 * 1024 = 65536 bytes against a limit of 4096, so the write fails after it has begun.
    r = save_text_file(path, std::string(64 * 1024, 'x'), true);
  }
  EXPECT_EQ(r.status, SaveStatus::Failed);
  EXPECT_EQ(r.reason, "File too large");
  EXPECT_EQ(file_text(path), old_text);
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"session.txt"});
}

}  // namespace
