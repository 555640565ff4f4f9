#pragma once

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/main_dialog.h"
#include "common/notifier.h"

namespace fenrik {

// The box of a start (or reset) with no scanner where the scanner was to be used.
inline constexpr char kNoScannerBox[] =
    "スキャナー機器は現在使用出来ません\nスキャナーの電源が入っているか、ケーブルがつながっているか"
    "を"
    "確かめてから、「入力機器選択」を押して下さい";

// Scripted answers for the dialog's pickers; an empty queue answers Cancel.
struct PickerScript {
  std::deque<std::optional<ColorRef>> colors;
  std::deque<std::optional<std::string>> folders;
  std::deque<std::optional<std::vector<std::string>>> files;
  std::vector<std::string> fileStartFolders;  // where each file picker opened
  bool scannerAvailable = false;
  // Composite mode's base file picker, asked each time; empty (or an empty answer): Cancel.
  std::function<std::string()> sheetFile;
};

// Each test gets its own configuration folder (so its own profile), its own working folder, a
// recording notifier that answers every box, and pickers that answer from a script.
class AppTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  DialogServices TestServices();
  std::string ProfilePath() const;
  void WriteProfile(const std::string& text) const;
  std::string ReadProfile() const;
  std::filesystem::path TempPath() const;

  RecordingNotifier notifier_;
  PickerScript script_;

 private:
  std::optional<QTemporaryDir> dir_;
  std::optional<ScopedNotifier> scoped_;
  QByteArray oldConfigHome_;
  QByteArray oldHome_;
  std::filesystem::path oldCwd_;
};

}  // namespace fenrik
