#include "common/result.h"

#include <gtest/gtest.h>

#include "common/notifier.h"

namespace fenrik {
namespace {

TEST(Result, MergeKeepsTheFirstFailureAndEverythingInOrder) {
  Result r = Result::Written("a.bmp");
  r.Merge(
      Result::Failure(Status::kIoError, "write", "No space left on device").Tell("dame.wav", "x"));
  r.Merge(Result::Failure(Status::kNoMemory, "mask", "out of memory").Tell("", "y"));
  r.Merge(Result::Written("b.bmp"));
  EXPECT_EQ(r.status, Status::kIoError);
  EXPECT_EQ(r.step, "write");
  EXPECT_EQ(r.reason, "No space left on device");
  EXPECT_EQ(r.written, (std::vector<std::string>{"a.bmp", "b.bmp"}));
  EXPECT_EQ(r.notices, (std::vector<Notice>{{"dame.wav", "x"}, {"", "y"}}));

  RecordingNotifier notes;
  TellNotices(r, notes);
  using E = RecordingNotifier::Event;
  EXPECT_EQ(notes.Events(),
            (std::vector<E>{{E::kCue, "dame.wav"}, {E::kBox, "x"}, {E::kBox, "y"}}));
}

TEST(Result, AReasonGoesOnALineOfItsOwn) {
  EXPECT_EQ(WithReason("書けません", "Permission denied"), "書けません\nPermission denied");
  EXPECT_EQ(WithReason("書けません", ""), "書けません");
}

}  // namespace
}  // namespace fenrik
