// scripts/install-deps.sh, which make run and make test call first: it installs only the
// packages that are missing, through sudo when not root, and does nothing when all are there.
// The package tools are stand-ins that log how they were called.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "temp_dir.h"

using test_support::TempDir;

namespace {

void write_tool(const std::string& path, const std::string& body) {
  std::ofstream(path) << "#!/bin/sh\n" << body;
  chmod(path.c_str(), 0755);
}

struct ScriptRun {
  int status = -1;
  std::string log;  // the calls of apt-get and sudo, one a line
};

// Runs the script with stand-ins for dpkg-query (every package installed but pkg-b and pkg-c),
// apt-get (ending with apt_status), sudo and id, the last reporting uid.
ScriptRun run_script(const TempDir& dir, int uid, const std::string& packages, int apt_status = 0) {
  const std::string bin = dir.path() + "/bin";
  const std::string log = dir.path() + "/log";
  mkdir(bin.c_str(), 0755);
  write_tool(bin + "/dpkg-query",
             "for a; do last=$a; done\n"
             "case $last in pkg-b|pkg-c) exit 1;; esac\n"
             "printf 'install ok installed'\n");
  write_tool(bin + "/apt-get",
             "echo \"apt-get $*\" >> \"$STUB_LOG\"\nexit " + std::to_string(apt_status) + "\n");
  write_tool(bin + "/sudo", "echo \"sudo $*\" >> \"$STUB_LOG\"\n\"$@\"\n");
  write_tool(bin + "/id", "echo " + std::to_string(uid) + "\n");
  std::remove(log.c_str());
  const std::string cmd = "STUB_LOG='" + log + "' PATH='" + bin +
                          ":'\"$PATH\" bash '" TRELLIQ_SOURCE_DIR "/scripts/install-deps.sh' " + packages +
                          " >/dev/null 2>&1 </dev/null";
  ScriptRun r;
  const int rc = std::system(cmd.c_str());
  r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  std::ifstream in(log);
  std::stringstream text;
  text << in.rdbuf();
  r.log = text.str();
  return r;
}

TEST(InstallDeps, InstallsOnlyWhatIsMissing) {
  const TempDir dir{"trelliq-deps"};
  ASSERT_FALSE(dir.path().empty());
  struct Case {
    int uid;
    std::string packages;
    std::string log;
  };
  const Case cases[] = {
      {1000, "pkg-a pkg-b pkg-c",
       "sudo apt-get update -qq\n"
       "apt-get update -qq\n"
       "sudo apt-get install -y -qq --no-install-recommends pkg-b pkg-c\n"
       "apt-get install -y -qq --no-install-recommends pkg-b pkg-c\n"},
      {0, "pkg-a pkg-b",
       "apt-get update -qq\n"
       "apt-get install -y -qq --no-install-recommends pkg-b\n"},
      {1000, "pkg-a pkg-d", ""},  // all there: not even the package lists are updated
      {0, "pkg-a", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("uid " + std::to_string(c.uid) + ": " + c.packages);
    const ScriptRun r = run_script(dir, c.uid, c.packages);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.log, c.log);
  }
}

TEST(InstallDeps, FailedInstallFailsTheScript) {
  const TempDir dir{"trelliq-deps"};
  ASSERT_FALSE(dir.path().empty());
  // make test must stop here rather than build against what is missing.
  const ScriptRun r = run_script(dir, 0, "pkg-b", 100);
  EXPECT_NE(r.status, 0);
  EXPECT_EQ(r.log, "apt-get update -qq\n");
}

}  // namespace
