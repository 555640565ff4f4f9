#pragma once

#include <atomic>
#include <string>
#include <thread>

#include "common/result.h"
#include "imaging/dib.h"

namespace fenrik {

struct SheetResult {
  UniqueDib image;  // null when nothing was read
  bool cancelled = false;
  // The feeder is empty: the device said so before the sheet's first byte (the result holds its
  // words).
  bool noDocs = false;
  int status = 0;  // the SANE status that ended the read when the device failed, else 0
  // Why there is no image: stopped when cancelled, else an i/o error (step "scan") with the
  // device's words, or ours when its data were unusable.
  Result result;
};

// Reads one sheet from an open device (a handle from OpenScanner) on the calling thread, which it
// names kSheetReaderThreadName. Leaves the acquisition open, as a feeder wants between its sheets:
// end it with EndAcquisition. `cancel` stops the read at its next chunk; `percent` follows it
// (0..100, untouched while the size is unknown).
SheetResult ReadOneSheet(void* device, int dpi, const std::atomic<bool>& cancel,
                         std::atomic<int>& percent);

// Ends the device's acquisition (sane_cancel). `interrupted`: the last read failed or was
// cancelled, so the backend's own thread may still be busy and is waited for first.
void EndAcquisition(void* device, bool interrupted);

// Reads one sheet on a thread of its own, so that the scan dialog stays responsive: it polls Done
// and Percent and may Cancel at any time. The acquisition is ended afterwards.
class SheetReader {
 public:
  // Starts reading at once; dpi goes into the image's header.
  SheetReader(void* device, int dpi);
  ~SheetReader();  // cancels a read still running and waits for its thread
  SheetReader(const SheetReader&) = delete;
  SheetReader& operator=(const SheetReader&) = delete;

  bool Done() const { return done_.load(std::memory_order_acquire); }
  // 0..100, or -1 while the size of the sheet is unknown.
  int Percent() const { return percent_.load(std::memory_order_relaxed); }
  // Asks the read to stop; it ends with `cancelled` at its next chunk.
  void Cancel() { cancel_.store(true, std::memory_order_relaxed); }
  // The outcome; waits for the thread, so call it once Done is true.
  SheetResult Take();

 private:
  void Run();

  void* device_;
  int dpi_;
  std::atomic<bool> done_{false};
  std::atomic<bool> cancel_{false};
  std::atomic<int> percent_{-1};
  SheetResult result_;
  std::thread thread_;
};

}  // namespace fenrik
