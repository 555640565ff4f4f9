#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "scan/sane_options.h"
#include "scan/sane_session.h"
#include "scan/stack_reader.h"
#include "tests/support/sane_config.h"

namespace fenrik {
namespace {

constexpr char kFeeder[] = "Automatic Document Feeder";
// SANE's status numbers, as the test device's read-return-value names them.
constexpr int kJammed = 6, kCoverOpen = 8, kIoError = 9, kBusy = 3;

// A stack on the test device, whose feeder holds ten sheets. It is opened afresh for each test, so
// its count of sheets starts again; its string options outlive that, so they are set here.
class Stack : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { support::UsePrivateSaneConfig(); }

  void SetUp() override {
    CloseScanner();
    const Loaded<void*> opened = OpenScanner("test:0");
    device_ = opened.value;
    ASSERT_TRUE(device_) << opened.result.reason;
    Set("source", kFeeder);
    Set("mode", "Color");
    Set("resolution", "25");
    Set("read-return-value", "Default");
  }

  // What outlives the device is put back for the tests that follow in this process.
  void TearDown() override {
    SetScanOption(device_, "source", "Flatbed");
    SetScanOption(device_, "read-return-value", "Default");
  }

  void Set(const char* name, const std::string& value) {
    ASSERT_EQ(SetScanOption(device_, name, value).reason, "") << name;
  }

  // Runs a stack to its end; the numbers and widths of the sheets handed over land in `got_`.
  StackOutcome Run(StackOptions o) {
    if (!o.onSheet)
      o.onSheet = [this](int number, UniqueDib sheet) {
        std::lock_guard lock(mutex_);
        got_.push_back(number);
        widths_.push_back(sheet ? DibHeader(sheet.get()).biWidth : 0);
        return true;
      };
    StackReader reader(device_, std::move(o));
    while (!reader.Done()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return reader.Take();
  }

  static std::vector<int> Numbers(int from, int to) {
    std::vector<int> v;
    for (int i = from; i <= to; ++i) v.push_back(i);
    return v;
  }

  void* device_ = nullptr;
  std::mutex mutex_;
  std::vector<int> got_;
  std::vector<int> widths_;
};

TEST_F(Stack, ReadsUntilTheFeederIsEmpty) {
  const StackOutcome out = Run({});
  EXPECT_EQ(out.end, StackEnd::kEmpty);
  EXPECT_EQ(out.sheets, 10);
  EXPECT_EQ(out.result.reason, "");
  EXPECT_EQ(got_, Numbers(1, 10));
  // 80 mm at 25 dpi, every sheet whole.
  EXPECT_EQ(widths_, std::vector<int>(10, 78));
}

TEST_F(Stack, AnEmptyFeederOnTheFirstSheetIsANormalEnd) {
  // The test device says so from its first read; a real feeder may say it as the sheet starts.
  Set("read-return-value", "SANE_STATUS_NO_DOCS");
  const StackOutcome out = Run({});
  EXPECT_EQ(out.end, StackEnd::kEmpty);
  EXPECT_EQ(out.sheets, 0);
  EXPECT_TRUE(got_.empty());
}

TEST_F(Stack, EndsAtTheLimitOrWhenTheTakerSaysSo) {
  StackOptions limited;
  limited.limit = 3;
  StackOutcome out = Run(limited);
  EXPECT_EQ(out.end, StackEnd::kLimit);
  EXPECT_EQ(got_, Numbers(1, 3));

  got_.clear();
  StackOptions refusing;
  refusing.onSheet = [this](int number, UniqueDib) {
    got_.push_back(number);
    return number < 2;
  };
  out = Run(refusing);
  EXPECT_EQ(out.end, StackEnd::kStopped);
  EXPECT_EQ(out.sheets, 2);
  EXPECT_EQ(got_, Numbers(1, 2));
}

TEST_F(Stack, StopFinishesTheSheetBeingRead) {
  std::atomic<StackReader*> running{nullptr};
  StackOptions o;
  // Asked for once the second sheet is under way.
  o.beforeSheet = [&running](void*, int number) {
    while (number == 2 && !running.load()) std::this_thread::yield();
    if (number == 2) running.load()->Stop();
  };
  o.onSheet = [this](int number, UniqueDib sheet) {
    got_.push_back(number);
    widths_.push_back(DibHeader(sheet.get()).biWidth);
    return true;
  };
  StackReader reader(device_, o);
  running = &reader;
  while (!reader.Done()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  const StackOutcome out = reader.Take();
  EXPECT_EQ(out.end, StackEnd::kStopped);
  EXPECT_EQ(out.sheets, 2);
  EXPECT_EQ(got_, Numbers(1, 2));
  EXPECT_EQ(widths_, std::vector<int>(2, 78));
  EXPECT_EQ(reader.Reading(), 0);
}

TEST_F(Stack, AFailedSheetEndsTheStackWithSanesReasonAndTheRestCanFollow) {
  struct Case {
    const char* value;
    int status;
  };
  for (const Case c :
       {Case{"SANE_STATUS_JAMMED", kJammed}, Case{"SANE_STATUS_COVER_OPEN", kCoverOpen},
        Case{"SANE_STATUS_IO_ERROR", kIoError}, Case{"SANE_STATUS_DEVICE_BUSY", kBusy}}) {
    SCOPED_TRACE(c.value);
    SetUp();
    got_.clear();
    StackOptions failing;
    failing.beforeSheet = [&c](void* device, int number) {
      if (number == 4) SetScanOption(device, "read-return-value", c.value);
    };
    const StackOutcome out = Run(failing);
    EXPECT_EQ(out.end, StackEnd::kFailed);
    EXPECT_EQ(out.sheets, 3);
    EXPECT_EQ(out.status, c.status);
    EXPECT_EQ(out.result.reason, SaneStatusText(c.status));
    EXPECT_EQ(got_, Numbers(1, 3));

    // The operator clears it and goes on: the device gives the rest of its ten.
    got_.clear();
    Set("read-return-value", "Default");
    const StackOutcome rest = Run({});
    EXPECT_EQ(rest.end, StackEnd::kEmpty);
    EXPECT_EQ(rest.sheets, 6);
    EXPECT_EQ(got_, Numbers(1, 6));
  }
}

TEST_F(Stack, LeavingWhileASheetIsReadCancelsItAndTheDeviceStaysUsable) {
  // A sheet of half a second, left a few percent in.
  Set("resolution", "300");
  Set("read-delay", "yes");
  Set("read-delay-duration", "10000");
  {
    StackReader reader(device_, {});
    while (reader.Percent() < 5 && !reader.Done())
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(reader.Done());
  }
  Set("read-delay", "no");
  StackOptions one;
  one.limit = 1;
  EXPECT_EQ(Run(one).end, StackEnd::kLimit);
  EXPECT_EQ(got_, Numbers(1, 1));
}

}  // namespace
}  // namespace fenrik
