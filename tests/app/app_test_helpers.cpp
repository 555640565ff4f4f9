/*
 * Gives each test a temporary folder tree, points XDG_CONFIG_HOME, HOME and the working folder
 * into it, and puts the old values back afterwards. TestServices builds pickers that look into
 * script_ when they are called, so a test can add answers after its window exists. They capture
 * the fixture by pointer and must not be called once it is gone.
 */
#include "tests/app/app_test_helpers.h"

#include <fstream>
#include <sstream>

namespace fenrik {

void AppTest::SetUp() {
  dir_.emplace();
  ASSERT_TRUE(dir_->isValid());
  std::filesystem::create_directories(TempPath() / "config");
  std::filesystem::create_directories(TempPath() / "work");
  std::filesystem::create_directories(TempPath() / "home");
  oldConfigHome_ = qgetenv("XDG_CONFIG_HOME");
  qputenv("XDG_CONFIG_HOME", (TempPath() / "config").string().c_str());
  // The window's first output folder is the home folder: the tests give it one of their own.
  oldHome_ = qgetenv("HOME");
  qputenv("HOME", (TempPath() / "home").string().c_str());
  oldCwd_ = std::filesystem::current_path();
  std::filesystem::current_path(TempPath() / "work");
  scoped_.emplace(notifier_);
}

void AppTest::TearDown() {
  scoped_.reset();
  // Leaves the temporary folder before dir_ is reset, which deletes it.
  std::filesystem::current_path(oldCwd_);
  // qgetenv gives a null array for a variable that was not set and an empty, non-null one for a
  // variable set to nothing. Only the first is unset again.
  const auto restore = [](const char* name, const QByteArray& old) {
    if (old.isNull())
      qunsetenv(name);
    else
      qputenv(name, old);
  };
  restore("XDG_CONFIG_HOME", oldConfigHome_);
  restore("HOME", oldHome_);
  dir_.reset();
}

std::filesystem::path AppTest::TempPath() const { return dir_->path().toStdString(); }

std::string AppTest::ProfilePath() const { return (TempPath() / "config" / "fenrik.ini").string(); }

void AppTest::WriteProfile(const std::string& text) const {
  // The stream is a temporary, closed at the end of the statement, so the text is in the file when
  // this returns.
  std::ofstream(ProfilePath(), std::ios::binary) << text;
}

std::string AppTest::ReadProfile() const {
  std::ifstream in(ProfilePath(), std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

DialogServices AppTest::TestServices() {
  DialogServices s;
  s.pickColor = [this](QWidget*) -> std::optional<ColorRef> {
    // An entry can itself be nullopt, which scripts a Cancel between two real answers.
    if (script_.colors.empty()) return std::nullopt;
    auto c = script_.colors.front();
    script_.colors.pop_front();
    return c;
  };
  s.pickFolder = [this](QWidget*) -> std::optional<std::string> {
    if (script_.folders.empty()) return std::nullopt;
    auto f = script_.folders.front();
    script_.folders.pop_front();
    return f;
  };
  s.pickFiles = [this](QWidget*,
                       const std::string& start) -> std::optional<std::vector<std::string>> {
    // Noted before the script is looked at, so a cancelled pick leaves its start folder too.
    script_.fileStartFolders.push_back(start);
    if (script_.files.empty()) return std::nullopt;
    auto f = script_.files.front();
    script_.files.pop_front();
    return f;
  };
  s.pickSheetFile = [this](QWidget*) -> std::optional<std::string> {
    if (!script_.sheetFile) return std::nullopt;
    std::string f = script_.sheetFile();
    if (f.empty()) return std::nullopt;
    return f;
  };
  s.scannerAvailable = [this] { return script_.scannerAvailable; };
  s.profilePath = ProfilePath();
  return s;
}

}  // namespace fenrik
