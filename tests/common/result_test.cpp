/*
 * Covers how results of several steps are merged and their notices passed to a notifier, and how a
 * reason is joined to a message in either layout.
 */
#include "common/result.h"

#include <gtest/gtest.h>

#include "common/notifier.h"

namespace fenrik {
namespace {

TEST(Result, MergeKeepsTheFirstFailureAndEverythingInOrder) {
  Result r = Result::Written("a.bmp");
  // The first failure merged into a success sets status, step and reason; the later kNoMemory one
  // changes none of them, yet its notice "y" is still appended.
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
  // Two notices give three events, because the second has an empty cue name and so produces only
  // its box.
  EXPECT_EQ(notes.Events(),
            (std::vector<E>{{E::kCue, "dame.wav"}, {E::kBox, "x"}, {E::kBox, "y"}}));
}

TEST(Result, AReasonGoesOnALineOfItsOwnOrAfterAColon) {
  struct Case {
    ReasonLayout layout;
    const char* text;
    const char* reason;
    const char* expected;
  };
  // Trailing white space in the text counts: a newline already there is not doubled, and the space
  // after "[a.bmp]" is dropped before the colon. An empty reason adds nothing.
  const Case cases[] = {
      {ReasonLayout::kOwnLine, "書けません", "Permission denied", "書けません\nPermission denied"},
      {ReasonLayout::kOwnLine, "書けません", "", "書けません"},
      {ReasonLayout::kOwnLine, "1枚目を読み込めませんでした\n", "jammed",
       "1枚目を読み込めませんでした\njammed"},
      {ReasonLayout::kAfterColon, "Writing a.png failed", "No space left on device",
       "Writing a.png failed: No space left on device"},
      {ReasonLayout::kAfterColon, "Reading the file failed\n[a.bmp] ", "bad header",
       "Reading the file failed\n[a.bmp]: bad header"},
      {ReasonLayout::kAfterColon, "書けません", "", "書けません"},
  };
  for (const Case& c : cases) {
    SetReasonLayout(c.layout);
    EXPECT_EQ(WithReason(c.text, c.reason), c.expected);
  }
  // The layout outlasts each call, so it is set back for tests that run later in this process.
  SetReasonLayout(ReasonLayout::kOwnLine);
}

}  // namespace
}  // namespace fenrik
