#include "batch/watch_state.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace fenrik {
namespace {

// What one watch recorded, a restart reads back; none there is nothing done yet.
TEST(WatchStateTest, WhatWasRecordedIsReadBackByTheNextWatch) {
  testing::TempDir dir;
  const std::string path = dir / WatchState::kFileName;
  WatchState first;
  ASSERT_TRUE(first.Load(path).ok());
  EXPECT_EQ(first.NextNumber(7), 7);
  EXPECT_TRUE(first.Record("/in/s1.png", 1, {"/out/a000.bmp"}).ok());
  EXPECT_TRUE(first.RecordWritten(3, {"/out/a001.bmp", "/out/a002.bmp"}).ok());

  WatchState again;
  ASSERT_TRUE(again.Load(path).ok());
  EXPECT_TRUE(again.Done("/in/s1.png"));
  EXPECT_FALSE(again.Done("/in/s2.png"));
  for (const char* file : {"/out/a000.bmp", "/out/a001.bmp", "/out/a002.bmp"})
    EXPECT_TRUE(again.Ours(file)) << file;
  EXPECT_EQ(again.NextNumber(0), 3);
}

// A state file that cannot be read or written is an i/o error with the system's cause.
TEST(WatchStateTest, AFileThatCannotBeUsedIsAnIoErrorWithItsCause) {
  testing::TempDir dir;
  WatchState folder;
  const Result read = folder.Load(dir.path().string());
  EXPECT_EQ(read.status, Status::kIoError);
  EXPECT_EQ(read.reason, "Is a directory");

  WatchState gone;
  ASSERT_TRUE(gone.Load(dir / "none/state").ok());
  for (const Result& r : {gone.Record("/in/s1.png", 1, {}), gone.RecordWritten(2, {"/out/x"})}) {
    EXPECT_EQ(r.status, Status::kIoError);
    EXPECT_EQ(r.reason, "No such file or directory");
  }
}

// Files that came in one batch, in the order their events came, repeats and all: each is taken
// once, in natural order (runs of digits by their value), without hidden files, those done and
// the watch's own.
TEST(WatchStateTest, NewArrivalsAreTakenOnceInNaturalOrder) {
  testing::TempDir dir;
  WatchState state;
  ASSERT_TRUE(state.Load(dir / WatchState::kFileName).ok());
  ASSERT_TRUE(state.Record("/in/done.bmp", 1, {"/in/a000.bmp"}).ok());
  const std::vector<std::string> arrived = {
      "/in/s10.bmp",  "/in/s2.bmp",   "/in/s1.bmp", "/in/s2.bmp", "/in/.s3.bmp.part", "/in/s02.bmp",
      "/in/done.bmp", "/in/a000.bmp", "/in/t1.bmp", "/in/S1.bmp", "/in/s100.bmp"};
  EXPECT_EQ(NewArrivals(arrived, state),
            (std::vector<std::string>{"/in/S1.bmp", "/in/s1.bmp", "/in/s02.bmp", "/in/s2.bmp",
                                      "/in/s10.bmp", "/in/s100.bmp", "/in/t1.bmp"}));
}

}  // namespace
}  // namespace fenrik
