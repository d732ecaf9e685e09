/*
 * Checks the text of the About box and the launch of the web address from the main window. Message
 * boxes are read back from the answering front end, which records them as they open. The launch
 * tests swap PATH for an empty temporary folder, so a test either puts its own xdg-open there or
 * leaves none to be found.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "core/handlers.h"
#include "gui/handlers.h"
#include "gui_support.h"

namespace {

using AboutBox = MainWindowTest;

TEST_F(AboutBox, TextsOnlineAndOffline) {
  struct Case {
    int offline;
    const char* text;
  };
  const Case cases[] = {
      {0, "Trelliq Loader Utility V1.3, Jan 19 2007"},
      {1, "Trelliq Loader Utility V1.3, Jan 19 2007 - offline"},
  };
  window->build(MainForm::Picture);
  for (const Case& c : cases) {
    app().offline = c.offline;
    // The recorded boxes outlive a pass, so without this the second case would count two.
    answering_frontend().clear_boxes();
    help_about();
    ASSERT_EQ(answering_frontend().boxes().size(), 1u);
    const auto& box = answering_frontend().boxes()[0];
    EXPECT_EQ(box.parent, Win::Main);
    EXPECT_EQ(box.title, "About Trelliq Loader Utility");
    EXPECT_EQ(box.text, c.text);
  }
}

// A PATH of our own decides which URL handler exec_www finds.
class WebLaunch : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    char tmpl[] = "/tmp/trelliq-www-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    const char* path = std::getenv("PATH");
    // Copied before setenv, which may invalidate the pointer getenv returned.
    saved_path = path ? path : "";
    setenv("PATH", dir.c_str(), 1);
  }
  void TearDown() override {
    // PATH goes back first, because the shell needs it to find rm.
    setenv("PATH", saved_path.c_str(), 1);
    std::system(("rm -rf '" + dir + "'").c_str());
    MainWindowTest::TearDown();
  }

  std::string dir;
  std::string saved_path;
};

TEST_F(WebLaunch, HandsTheAddressToTheHandlerAsOneArgument) {
  const std::string out = dir + "/args";
  {
    std::ofstream script(dir + "/xdg-open");
    // Each argument gets its own bracketed line, so a split address would show as two. The rename
    // makes the file appear only when complete, and mv needs its full path because PATH holds just
    // this folder.
    script << "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > '" << out << ".part'\n"
           << "/bin/mv '" << out << ".part' '" << out << "'\n";
  }
  chmod((dir + "/xdg-open").c_str(), 0755);
  window->build(MainForm::Picture);

  exec_www();

  EXPECT_TRUE(answering_frontend().boxes().empty());
  ASSERT_TRUE(iterate_until([&] { return access(out.c_str(), F_OK) == 0; }));
  std::ifstream in(out);
  std::stringstream got;
  got << in.rdbuf();
  EXPECT_EQ(got.str(), std::string("[") + TRELLIQ_WEB_ADDRESS + "]\n");
}

TEST_F(WebLaunch, MissingHandlerShowsTheErrorBox) {
  window->build(MainForm::Picture);
  exec_www();
  ASSERT_EQ(answering_frontend().boxes().size(), 1u);
  EXPECT_EQ(answering_frontend().boxes()[0].title, "Error");
  EXPECT_EQ(answering_frontend().boxes()[0].text, std::string("Cannot launch web browser\n") + TRELLIQ_WEB_ADDRESS);
}

}  // namespace
