/*
 * Reads sheet after sheet on a thread that the constructor starts, until the limit, a stop, an
 * empty feeder or a failed read ends the loop. Progress and requests cross threads through
 * atomics; outcome_ is plain and belongs to Run until Take has joined the thread.
 */
#include "scan/stack_reader.h"

#include "scan/sane_reader.h"

namespace fenrik {

StackReader::StackReader(void* device, StackOptions options)
    : device_(device), options_(std::move(options)) {
  thread_ = std::thread([this] { Run(); });
}

// cancel_ breaks off the sheet being read and stop_ keeps another from starting. The join must
// follow: destroying a joinable std::thread ends the program.
StackReader::~StackReader() {
  stop_.store(true, std::memory_order_relaxed);
  cancel_.store(true, std::memory_order_relaxed);
  if (thread_.joinable()) thread_.join();
}

StackOutcome StackReader::Take() {
  if (thread_.joinable()) thread_.join();
  return std::move(outcome_);
}

void StackReader::Run() {
  StackOutcome& out = outcome_;
  bool interrupted = false;
  for (;;) {
    // Tested before stop_, so when onSheet returns false on the last sheet allowed, the stack ends
    // as kLimit, not kStopped.
    if (options_.limit > 0 && out.sheets >= options_.limit) {
      out.end = StackEnd::kLimit;
      break;
    }
    if (stop_.load(std::memory_order_relaxed)) {
      out.end = StackEnd::kStopped;
      break;
    }
    const int number = out.sheets + 1;
    percent_.store(-1, std::memory_order_relaxed);
    reading_.store(number, std::memory_order_relaxed);
    if (options_.beforeSheet) options_.beforeSheet(device_, number);
    SheetResult r = ReadOneSheet(device_, options_.dpi, cancel_, percent_);
    if (r.image) {
      ++out.sheets;
      const bool more = !options_.onSheet || options_.onSheet(number, std::move(r.image));
      if (!more) stop_.store(true, std::memory_order_relaxed);
      continue;
    }
    if (r.noDocs) {
      out.end = StackEnd::kEmpty;
    } else if (r.cancelled) {
      out.end = StackEnd::kStopped;
      out.result = std::move(r.result);
      interrupted = true;
    } else {
      out.end = StackEnd::kFailed;
      out.status = r.status;
      out.result = std::move(r.result);
      interrupted = true;
    }
    break;
  }
  reading_.store(0, std::memory_order_relaxed);
  // The whole stack is one acquisition for the device; it ends here, however the stack did.
  EndAcquisition(device_, interrupted);
  // The release pairs with the acquire in Done: whoever sees true also sees the finished outcome_,
  // and EndAcquisition has returned.
  done_.store(true, std::memory_order_release);
}

}  // namespace fenrik
