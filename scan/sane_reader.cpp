#include "scan/sane_reader.h"

#include <sane/sane.h>

#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "common/limits.h"
#include "common/texts.h"
#include "scan/detail/backend_threads.h"
#include "scan/detail/sane_frame.h"
#include "scan/sane_session.h"

namespace fenrik {
namespace {

// Long enough for a reader thread starved of processor time; a sheet normally waits milliseconds.
constexpr std::chrono::milliseconds kBackendThreadWait{5000};

// Six bytes a pixel (16-bit colour) at the pixel ceiling: more than that is no sheet.
constexpr std::uint64_t kMaxSheetBytes = std::uint64_t(kMaxDibPixels) * 6;

struct Outcome {
  std::vector<std::uint8_t> bytes;
  SANE_Parameters params{};
  bool cancelled = false;
  bool noDocs = false;
  SANE_Status status = SANE_STATUS_GOOD;  // what the device said when it failed
  std::string error;

  void Fail(SANE_Status st) {
    status = st;
    error = SaneStatusText(st);
  }
};

// Reads one frame's bytes into `out`, appending. False on error or cancel (the outcome says which).
bool ReadFrame(SANE_Handle h, const SANE_Parameters& p, std::uint64_t totalExpected,
               std::uint64_t doneBefore, std::vector<std::uint8_t>& out,
               const std::atomic<bool>& cancel, std::atomic<int>& percent, Outcome& o) {
  std::vector<SANE_Byte> chunk(64 * 1024);
  const std::uint64_t frameBytes =
      p.lines > 0 ? std::uint64_t(p.bytes_per_line) * std::uint64_t(p.lines) : 0;
  std::uint64_t got = 0;
  for (;;) {
    if (cancel.load(std::memory_order_relaxed)) {
      o.cancelled = true;
      return false;
    }
    // The call that hands over the last byte cancels the backend's reader thread: the last byte
    // is asked for alone, once that thread has written it and gone (see backend_threads.h).
    std::size_t ask = chunk.size();
    if (frameBytes > 0) {
      const std::uint64_t left = frameBytes > got ? frameBytes - got : 1;
      if (left == 1) {
        if (!WaitForNamedThreadsGone(kSheetReaderThreadName, kBackendThreadWait))
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
      } else if (left <= ask)
        ask = static_cast<std::size_t>(left - 1);
    }
    SANE_Int len = 0;
    const SANE_Status st = sane_read(h, chunk.data(), static_cast<SANE_Int>(ask), &len);
    if (st == SANE_STATUS_EOF) return true;
    if (st == SANE_STATUS_CANCELLED) {
      o.cancelled = true;
      return false;
    }
    if (st != SANE_STATUS_GOOD) {
      // Some feeders find out they are empty only when the first read asks for paper.
      if (st == SANE_STATUS_NO_DOCS && doneBefore + got == 0) o.noDocs = true;
      o.Fail(st);
      return false;
    }
    if (len <= 0) continue;
    got += static_cast<std::uint64_t>(len);
    if (doneBefore + got > kMaxSheetBytes) {
      o.error = SystemText(TextId::kScanTooLarge);
      return false;
    }
    out.insert(out.end(), chunk.begin(), chunk.begin() + len);
    if (totalExpected > 0 && p.lines > 0) {
      const std::uint64_t pc = (doneBefore + got) * 100 / totalExpected;
      percent.store(static_cast<int>(pc > 100 ? 100 : pc), std::memory_order_relaxed);
    }
  }
}

void ReadSheet(SANE_Handle h, const std::atomic<bool>& cancel, std::atomic<int>& percent,
               Outcome& o) {
  std::vector<std::uint8_t> planes[3];
  bool threePass = false;
  for (int frame = 0;; ++frame) {
    SANE_Status st = sane_start(h);
    if (st == SANE_STATUS_CANCELLED) {
      o.cancelled = true;
      return;
    }
    if (st != SANE_STATUS_GOOD) {
      if (st == SANE_STATUS_NO_DOCS && frame == 0) o.noDocs = true;
      o.Fail(st);
      return;
    }
    // Such a reader thread allocates as it starts: let it get past that before a read that may
    // fail (and cancel it) at once.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    SANE_Parameters p{};
    st = sane_get_parameters(h, &p);
    if (st != SANE_STATUS_GOOD) {
      o.Fail(st);
      return;
    }
    if (frame == 0) o.params = p;
    const std::uint64_t frameBytes =
        p.lines > 0 ? std::uint64_t(p.bytes_per_line) * std::uint64_t(p.lines) : 0;
    if (frameBytes > kMaxSheetBytes) {
      o.error = SystemText(TextId::kScanTooLarge);
      return;
    }
    std::vector<std::uint8_t>* dest = &o.bytes;
    std::uint64_t total = frameBytes, before = 0;
    if (p.format == SANE_FRAME_RED || p.format == SANE_FRAME_GREEN || p.format == SANE_FRAME_BLUE) {
      threePass = true;
      dest = &planes[p.format - SANE_FRAME_RED];
      total = frameBytes * 3;
      before = frameBytes * static_cast<std::uint64_t>(frame);
    } else if (p.format != SANE_FRAME_GRAY && p.format != SANE_FRAME_RGB) {
      o.error = SystemText(TextId::kScanFrameFormat);
      return;
    }
    if (!ReadFrame(h, p, total, before, *dest, cancel, percent, o)) return;
    if (p.last_frame || frame >= 2) break;
  }
  if (!threePass) return;

  // Three frames of one channel each: interleave them into one colour frame.
  const SANE_Parameters& p = o.params;
  if (p.depth != 8 && p.depth != 16) {
    o.error = SystemText(TextId::kScanFrameFormat);
    return;
  }
  const std::size_t sample = static_cast<std::size_t>(p.depth / 8);
  const std::size_t width = static_cast<std::size_t>(p.pixels_per_line);
  const std::size_t bpl = static_cast<std::size_t>(p.bytes_per_line);
  std::size_t lines = planes[0].size() / (bpl ? bpl : 1);
  for (const auto& plane : planes) lines = std::min(lines, plane.size() / (bpl ? bpl : 1));
  o.bytes.assign(lines * width * 3 * sample, 0);
  for (std::size_t y = 0; y < lines; ++y)
    for (std::size_t x = 0; x < width; ++x)
      for (std::size_t c = 0; c < 3; ++c)
        for (std::size_t b = 0; b < sample; ++b)
          o.bytes[(y * width + x) * 3 * sample + c * sample + b] =
              planes[c][y * bpl + x * sample + b];
  o.params.format = SANE_FRAME_RGB;
  o.params.bytes_per_line = static_cast<SANE_Int>(width * 3 * sample);
  o.params.lines = static_cast<SANE_Int>(lines);
}

// Lines of a sheet whose height was not known beforehand (a hand scanner): what arrived.
int Lines(const Outcome& o) {
  const SANE_Parameters& p = o.params;
  if (p.lines > 0) return p.lines;
  return p.bytes_per_line > 0 ? static_cast<int>(o.bytes.size() / std::size_t(p.bytes_per_line))
                              : 0;
}

}  // namespace

constexpr char kScanStep[] = "scan";

SheetResult ReadOneSheet(void* device, int dpi, const std::atomic<bool>& cancel,
                         std::atomic<int>& percent) {
  // Threads the backend starts for this sheet take this name, so they can be waited for.
  NameThisThread(kSheetReaderThreadName);
  Outcome o;
  ReadSheet(static_cast<SANE_Handle>(device), cancel, percent, o);
  SheetResult r;
  r.cancelled = o.cancelled;
  r.noDocs = o.noDocs;
  r.status = o.status;
  if (o.cancelled) {
    r.result = Result::Failure(Status::kStopped, kScanStep);
    return r;
  }
  if (!o.error.empty()) {
    r.result = Result::Failure(Status::kIoError, kScanStep, o.error);
    return r;
  }
  const SANE_Parameters& p = o.params;
  FrameInfo info;
  info.format = p.format == SANE_FRAME_RGB ? FrameFormat::kRgb : FrameFormat::kGray;
  info.depth = p.depth;
  info.pixelsPerLine = p.pixels_per_line;
  info.bytesPerLine = p.bytes_per_line;
  info.lines = Lines(o);
  info.dpi = dpi;
  r.image.reset(FrameToDib(info, o.bytes.data(), o.bytes.size()));
  if (!r.image) {
    r.result = Result::Failure(
        Status::kIoError, kScanStep,
        std::string(SystemText(o.bytes.empty() ? TextId::kScanNoData : TextId::kScanNotStored)));
  }
  return r;
}

void EndAcquisition(void* device, bool interrupted) {
  // After an error or a cancel the backend's reader thread may still be starting or producing:
  // the cancel below is safe only once it waits on its full pipe or has gone.
  if (interrupted && !WaitForNamedThreadsIdle(kSheetReaderThreadName, kBackendThreadWait))
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  sane_cancel(static_cast<SANE_Handle>(device));
}

SheetReader::SheetReader(void* device, int dpi) : device_(device), dpi_(dpi) {
  thread_ = std::thread([this] { Run(); });
}

SheetReader::~SheetReader() {
  Cancel();
  if (thread_.joinable()) thread_.join();
}

SheetResult SheetReader::Take() {
  if (thread_.joinable()) thread_.join();
  return std::move(result_);
}

void SheetReader::Run() {
  result_ = ReadOneSheet(device_, dpi_, cancel_, percent_);
  // One sheet is the whole acquisition: end it whatever happened, so the device is ready again.
  EndAcquisition(device_, !result_.image);
  percent_.store(100, std::memory_order_relaxed);
  done_.store(true, std::memory_order_release);
}

}  // namespace fenrik
