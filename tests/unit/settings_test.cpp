// The settings file: where it is, what survives a save, what a bad file does, and the port that
// opened and answered kept for the next start.
#include "core/settings.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "run_control_fixture.h"
#include "temp_dir.h"

namespace {

// Keys of each type, as other parts of the program will declare theirs.
constexpr TextSetting NAME{"name", "nobody"};
// The default comes first, then the lowest and highest value, both of them allowed: 10 and 1000
// are taken as they are, while 9 and 1001 in a file give 100, not the nearer bound.
constexpr NumberSetting LINES{"lines", 100, 10, 1000};
constexpr SwitchSetting STAMPS{"stamps", false};

// Binary mode keeps each CR and line feed as stored. A file that cannot be opened gives an empty
// string, not an error.
std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Replaces the whole file. The temporary stream closes at the end of the statement, so the text
// can be read back at once. It makes no folders: a test that writes below trelliq has to make that
// folder first.
void write_file(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// An environment variable set (or unset, for nullptr) while the object lives.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // Copied into a string because the pointer from getenv may not survive the setenv below. A
    // null old_ means the variable was unset, which the destructor keeps apart from one set to an
    // empty text.
    if (const char* old = getenv(name)) old_ = std::make_unique<std::string>(old);
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  // Only the pointer is kept, so the name must outlive the object; the tests pass literals.
  const char* name_;
  std::unique_ptr<std::string> old_;
};

class SettingsFile : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running with an empty folder name, where path()
  // would start at the root.
  void SetUp() override { ASSERT_FALSE(dir.path().empty()); }
  test_support::TempDir dir{"trelliq-settings"};
  std::string path() const { return dir.path() + "/trelliq/settings.conf"; }
};

TEST_F(SettingsFile, LivesInTheConfigFolderOfTheDesktopsRules) {
  ScopedEnv home("HOME", "/home/me");
  const std::pair<const char*, std::string> places[] = {
      {nullptr, "/home/me/.config/trelliq/settings.conf"},
      {"", "/home/me/.config/trelliq/settings.conf"},
      {"relative/config", "/home/me/.config/trelliq/settings.conf"},
      {"/srv/config", "/srv/config/trelliq/settings.conf"},
  };
  // Only an absolute XDG_CONFIG_HOME counts; unset, empty and relative values all fall back to
  // .config below HOME. Each round's ScopedEnv is undone before the next one starts.
  for (const auto& [value, want] : places) {
    ScopedEnv config("XDG_CONFIG_HOME", value);
    EXPECT_EQ(settings_path(), want) << (value ? value : "(unset)");
  }
}

TEST_F(SettingsFile, AMissingFileGivesTheDefaultsAndASaveMakesItsFolders) {
  Settings s = Settings::load(path());
  EXPECT_EQ(s.problem(), "");
  EXPECT_EQ(s.get(NAME), "nobody");
  EXPECT_EQ(s.get(LINES), 100);
  EXPECT_FALSE(s.get(STAMPS));
  EXPECT_EQ(s.get(LAST_PORT), "");

  ASSERT_TRUE(s.set(NAME, "/dev/serial/by-id/usb-Board if00"));
  ASSERT_TRUE(s.set(LINES, 250));
  s.set(STAMPS, true);
  ASSERT_TRUE(s.save()) << s.failure();
  struct stat st {};
  ASSERT_EQ(stat((dir.path() + "/trelliq").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u) << "a program's own folder is its owner's alone";

  // A second object, so the values can only come from the file and not from the memory of the
  // first.
  Settings again = Settings::load(path());
  EXPECT_EQ(again.problem(), "");
  EXPECT_EQ(again.get(NAME), "/dev/serial/by-id/usb-Board if00");
  EXPECT_EQ(again.get(LINES), 250);
  EXPECT_TRUE(again.get(STAMPS));
  const std::string text = file_text(path());
  EXPECT_EQ(text.substr(0, 1), "#") << "a new file says what it is";
  // The leading line feed ties name to the start of a line, and the single text also pins the
  // order: keys new to the file stand in the order they were set.
  EXPECT_NE(text.find("\nname=/dev/serial/by-id/usb-Board if00\nlines=250\nstamps=true\n"), std::string::npos)
      << text;
}

// What the program does not know goes back as it came: other keys, comments, blank lines, lines
// of no known form; a key it sets is changed where it stands.
TEST_F(SettingsFile, ASaveKeepsEverythingItDoesNotKnow) {
  ASSERT_EQ(mkdir((dir.path() + "/trelliq").c_str(), 0700), 0);
  const std::string before =
      "# my settings\n"
      "\n"
      "future_key = some value\n"
      "  name = first\n"
      "; an old comment\n"
      "this line is not a setting\n"
      "name=second\r\n"
      "zz=last";
  write_file(path(), before);
  Settings s = Settings::load(path());
  EXPECT_EQ(s.get(NAME), "second") << "the last line of a key counts";
  // Lines are counted from 1, with comments and blank lines included, so the sixth line is the one
  // without an equals sign.
  EXPECT_EQ(s.problem(), path() + " line 6 is not key=value: left as it is");
  ASSERT_TRUE(s.set(NAME, "third"));
  ASSERT_TRUE(s.save()) << s.failure();
  // Only the last name line takes the new value; the earlier one stays "first". Known forms are
  // written anew: blanks at the start of a line and around the equals sign go, CR LF becomes a
  // line feed, and the last line gains the line feed it lacked.
  EXPECT_EQ(file_text(path()),
            "# my settings\n"
            "\n"
            "future_key=some value\n"
            "name=first\n"
            "; an old comment\n"
            "this line is not a setting\n"
            "name=third\n"
            "zz=last\n");
  EXPECT_EQ(Settings::load(path()).get(TextSetting{"future_key", ""}), "some value");
}

TEST_F(SettingsFile, AValueOfTheWrongTypeGivesTheDefault) {
  ASSERT_EQ(mkdir((dir.path() + "/trelliq").c_str(), 0700), 0);
  // A number must fill the whole value, so "12x" does not count as 12, and twenty nines, too large
  // for a long, give the default instead of wrapping round.
  const std::pair<std::string, long> numbers[] = {{"10", 10}, {"1000", 1000}, {"9", 100},  {"1001", 100},
                                                  {"12x", 100}, {"", 100},    {"-5", 100}, {"99999999999999999999", 100}};
  for (const auto& [text, want] : numbers) {
    write_file(path(), "lines=" + text + "\n");
    EXPECT_EQ(Settings::load(path()).get(LINES), want) << text;
  }
  // The words are matched in lower case only: "TRUE" is unknown and gives the default, which is
  // false for this key.
  const std::pair<std::string, bool> switches[] = {{"true", true}, {"yes", true},  {"on", true},   {"1", true},
                                                   {"false", false}, {"off", false}, {"TRUE", false}, {"maybe", false}};
  for (const auto& [text, want] : switches) {
    write_file(path(), "stamps=" + text + "\n");
    EXPECT_EQ(Settings::load(path()).get(STAMPS), want) << text;
  }
  // With a default of true, an unknown word can be told from one read as false.
  write_file(path(), "stamps=maybe\n");
  EXPECT_TRUE(Settings::load(path()).get(SwitchSetting{"stamps", true})) << "the key's own default";
}

TEST_F(SettingsFile, ValuesALineCannotHoldAreRefused) {
  Settings s = Settings::load(path());
  // A line break would split the entry in two, and blanks at either end would be lost, since
  // reading trims them. Blanks inside a value are fine.
  for (const char* bad : {"a\nb", "a\rb", " lead", "trail ", "\t"}) {
    EXPECT_FALSE(s.set(NAME, bad)) << bad;
  }
  // The length is given because a plain literal would end at the NUL and pass as "a".
  EXPECT_FALSE(s.set(NAME, std::string_view("a\0b", 3)));
  EXPECT_FALSE(s.set(LINES, 9));
  EXPECT_FALSE(s.set(LINES, 1001));
  // A refused set leaves the former value in place. An empty text is a value of its own and does
  // not bring back "nobody".
  EXPECT_EQ(s.get(NAME), "nobody");
  EXPECT_EQ(s.get(LINES), 100);
  EXPECT_TRUE(s.set(NAME, ""));
  EXPECT_EQ(s.get(NAME), "");
}

// A file that cannot be read as settings gives the defaults and a reason, and is never written
// over: what it held would be lost.
TEST_F(SettingsFile, ABadOrUnreadableFileGivesTheDefaultsAndIsLeftAlone) {
  ASSERT_EQ(mkdir((dir.path() + "/trelliq").c_str(), 0700), 0);
  struct Case {
    const char* what;
    std::function<void()> make;
    std::string problem;
  };
  const std::string big(70 * 1024, '#');
  // The last two files begin with a good name=x line, yet the test expects "nobody": a bad file is
  // refused whole, not read up to the trouble. The length 10 is seven bytes of text and three that
  // are none.
  const Case cases[] = {
      {"a folder", [&] { ASSERT_EQ(mkdir(path().c_str(), 0700), 0); }, path() + " is not a file"},
      {"too large", [&] { write_file(path(), "name=x\n" + big); },
       path() + " is larger than 64 KiB: not a settings file"},
      {"not text", [&] { write_file(path(), std::string("name=x\n\0\x01\x02", 10)); }, path() + " is not a text file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The first case leaves a folder at this path, which write_file could not open as a file.
    std::filesystem::remove_all(path());
    c.make();
    const std::string before = std::filesystem::is_regular_file(path()) ? file_text(path()) : "";
    Settings s = Settings::load(path());
    EXPECT_EQ(s.problem(), c.problem);
    EXPECT_EQ(s.get(NAME), "nobody");
    // Setting still works in memory after a failed load; only the save refuses.
    ASSERT_TRUE(s.set(NAME, "new"));
    EXPECT_FALSE(s.save());
    EXPECT_EQ(s.failure(), path() + " could not be read, so it is not written over");
    if (!before.empty()) {
      EXPECT_EQ(file_text(path()), before);
    }
  }
}

TEST_F(SettingsFile, ASaveThatCannotBeWrittenSaysWhy) {
  // With a file in the place of the folder, the path cannot be looked up at all. That is a read
  // error, not the harmless case of a missing file.
  write_file(dir.path() + "/trelliq", "a file where the folder should be\n");
  Settings s = Settings::load(path());
  EXPECT_EQ(s.problem().substr(0, 12), "cannot read ") << s.problem();
  // Loaded while nothing is there, so it counts as merely missing and the save is really tried.
  // The file written afterwards then makes the folder impossible; written before the load, it
  // would stop the read instead.
  Settings fresh = Settings::load(dir.path() + "/plain/deeper/settings.conf");
  write_file(dir.path() + "/plain", "x\n");
  ASSERT_TRUE(fresh.set(NAME, "x"));
  EXPECT_FALSE(fresh.save());
  EXPECT_EQ(fresh.failure(), "cannot make the folder " + dir.path() + "/plain/deeper: Not a directory");

  Settings homeless = Settings::load("");
  EXPECT_EQ(homeless.problem(), "no home folder: nothing is kept between runs");
  EXPECT_FALSE(homeless.save());
}

// trelliq_load installs its settings; the port that opened and answered is kept in them, by the
// name it was given. Without settings (trelliq-ctl, the tests) nothing is written anywhere.
class RememberedPort : public BoardTest {
 protected:
  void SetUp() override {
    BoardTest::SetUp();
    ASSERT_FALSE(dir.path().empty());
  }
  std::string path() const { return dir.path() + "/trelliq/settings.conf"; }
  test_support::TempDir dir{"trelliq-remember"};
};

TEST_F(RememberedPort, ThePortThatOpenedAndAnsweredIsKept) {
  start_board();
  const std::string link = dir.path() + "/my-board";
  // The link gives the port a second name, so the check below can tell the name passed in from the
  // device it leads to.
  ASSERT_EQ(symlink(board->slave_path().c_str(), link.c_str()), 0);

  // Trouble with the settings is printed only as a trace, so tracing must be on for the empty
  // capture to prove anything.
  app().debug = 1;
  testing::internal::CaptureStdout();
  use_settings(Settings::load(path()));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "a missing file is no trouble";
  app().debug = 0;

  open_and_reset(link);
  ASSERT_EQ(app().board_state, BoardState::Reset);
  EXPECT_EQ(Settings::load(path()).get(LAST_PORT), link) << "the name as given, not the device behind it";
  session().close_port();

  // Changed behind the program's back: the same port again writes nothing.
  write_file(path(), "last_port=" + link + "\nkept=1\n");
  // The installed settings were loaded before the kept=1 line existed, so that line shows whether
  // the file was written again.
  open_and_reset(link);
  EXPECT_EQ(file_text(path()), "last_port=" + link + "\nkept=1\n");
}

TEST_F(RememberedPort, APortThatFailedOrStayedSilentIsNotKept) {
  use_settings(Settings::load(path()));
  open_and_reset(dir.path() + "/no-such-port");
  EXPECT_EQ(app().board_state, BoardState::NotConnected);
  // This port opens but nothing answers on it: the session is connected while the board state
  // stays NotConnected, and that is not enough for the port to be kept.
  PtyPair silent;
  ASSERT_TRUE(silent.ok());
  open_and_reset(silent.slave_path());
  EXPECT_TRUE(session().connected());
  EXPECT_EQ(app().board_state, BoardState::NotConnected);
  EXPECT_FALSE(std::filesystem::exists(path()));

  app().offline = 1;
  open_and_reset("/dev/ttyUSB3");
  EXPECT_FALSE(std::filesystem::exists(path()));
}

TEST_F(RememberedPort, WithoutTheProgramsSettingsNothingIsWritten) {
  // Points the program's usual settings place at path(), so a stray write would land where the
  // check looks and not in the user's own folder.
  ScopedEnv config("XDG_CONFIG_HOME", dir.path().c_str());
  start_board();
  open_and_reset(board->slave_path());
  ASSERT_EQ(app().board_state, BoardState::Reset);
  EXPECT_FALSE(std::filesystem::exists(path()));
}

TEST_F(RememberedPort, ATroubledFileIsTracedAndTheProgramGoesOn) {
  ASSERT_EQ(mkdir((dir.path() + "/trelliq").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(path().c_str(), 0700), 0);
  app().debug = 1;
  // The capture spans both steps, as each gives its own line: installing the settings traces the
  // load problem, and keeping the port that answered traces the refused save.
  testing::internal::CaptureStdout();
  use_settings(Settings::load(path()));
  start_board();
  open_and_reset(board->slave_path());
  const std::string trace = testing::internal::GetCapturedStdout();
  app().debug = 0;
  EXPECT_EQ(app().board_state, BoardState::Reset);
  EXPECT_NE(trace.find("settings: " + path() + " is not a file\n"), std::string::npos) << trace;
  EXPECT_NE(trace.find("settings: " + path() + " could not be read, so it is not written over\n"), std::string::npos)
      << trace;
}

}  // namespace

namespace {

TEST_F(SettingsFile, TheTerminalsTimestampsAreKeptAndReadBack) {
  const std::string file = dir.path() + "/trelliq/settings.conf";
  // Drops settings installed by an earlier test, so the first checks run without them; the call at
  // the end does the same for the tests that follow.
  reset_app_state();
  EXPECT_FALSE(setting_timestamps()) << "off without settings";
  remember_timestamps(true);  // without settings nothing is written
  EXPECT_FALSE(std::filesystem::exists(file));

  use_settings(Settings::load(file));
  EXPECT_FALSE(setting_timestamps()) << "off by default";
  remember_timestamps(true);
  EXPECT_NE(file_text(file).find("\nterminal_timestamps=true\n"), std::string::npos) << file_text(file);
  // Loaded anew, so the value comes from the file. No save is called here: remember_timestamps
  // writes at once.
  use_settings(Settings::load(file));
  EXPECT_TRUE(setting_timestamps());
  // Switching off writes an explicit false instead of removing the line.
  remember_timestamps(false);
  EXPECT_NE(file_text(file).find("\nterminal_timestamps=false\n"), std::string::npos) << file_text(file);
  reset_app_state();
}

}  // namespace
