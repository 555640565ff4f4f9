#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "common/result.h"
#include "imaging/dib.h"

// A stack in the document feeder, read sheet after sheet on a thread of its own. The next sheet
// is started as soon as the last byte of the one before is read: the scanner never waits for what
// is done with a sheet.
namespace fenrik {

struct StackOptions {
  int dpi = 0;    // goes into each sheet's header
  int limit = 0;  // sheets to read at most; 0: until the feeder is empty
  // The reader's thread hands each sheet over as soon as its last byte is read, with its number
  // in this stack (from 1). The next sheet starts when this returns, so it should only pass the
  // sheet on. False stops the stack after this sheet.
  std::function<bool(int number, UniqueDib sheet)> onSheet;
  // Before each sheet is started, on the reader's thread (the only one that may touch the device
  // while the stack runs), with the device and the number the sheet will get.
  std::function<void(void* device, int number)> beforeSheet;
};

enum class StackEnd {
  kEmpty,    // the device has no more documents: the normal end
  kLimit,    // `limit` sheets were read
  kStopped,  // Stop (or onSheet) asked for it, or the device cancelled
  kFailed,   // the device failed on a sheet: jammed, cover open, I/O error, busy, ...
};

struct StackOutcome {
  StackEnd end = StackEnd::kEmpty;
  int sheets = 0;  // sheets handed over
  int status = 0;  // SANE's status when it failed
  // The failed sheet's (kFailed): an i/o error with SANE's words for it (or ours when the data
  // were unusable); stopped when the device cancelled the sheet.
  Result result;
};

class StackReader {
 public:
  // Starts at once on an open device (a handle from OpenScanner) whose options are set.
  StackReader(void* device, StackOptions options);
  ~StackReader();  // cancels the sheet being read and waits for the thread
  StackReader(const StackReader&) = delete;
  StackReader& operator=(const StackReader&) = delete;

  bool Done() const { return done_.load(std::memory_order_acquire); }
  // Number of the sheet being read (from 1; 0 once the stack has ended).
  int Reading() const { return reading_.load(std::memory_order_relaxed); }
  // How far the sheet being read is, 0..100; -1 while its size is unknown.
  int Percent() const { return percent_.load(std::memory_order_relaxed); }
  // Ends the stack once the sheet being read is in (or before the next one is started).
  void Stop() { stop_.store(true, std::memory_order_relaxed); }
  // The outcome; waits for the thread, so call it once Done is true.
  StackOutcome Take();

 private:
  void Run();

  void* device_;
  StackOptions options_;
  std::atomic<bool> done_{false};
  std::atomic<bool> stop_{false};
  std::atomic<bool> cancel_{false};
  std::atomic<int> reading_{0};
  std::atomic<int> percent_{-1};
  StackOutcome outcome_;
  std::thread thread_;
};

}  // namespace fenrik
