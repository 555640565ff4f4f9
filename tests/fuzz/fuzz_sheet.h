#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/limits.h"
#include "imaging/detail/sheet_readers.h"
#include "imaging/dib.h"

// The sanitizers' allocation hooks, when a sanitizer runtime is linked in (null otherwise).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*,
                                                                             std::size_t),
                                                         void (*free_hook)(const volatile void*))
    __attribute__((weak));
extern "C" std::size_t __sanitizer_get_allocated_size(const volatile void* p) __attribute__((weak));

// Drives one sheet reader as the tool does, through a real file descriptor: the bytes go into an
// in-memory file, the reader lists the pages from it and decodes each one it listed, under a small
// memory budget: a page whose image and decode buffers (as the probe tells them) pass it is
// refused, as the tool refuses it, so big headers reach the budget instead of being skipped.
// Under a sanitizer, what a load allocates is counted: a load that holds more than the probe said
// is a fault, since the budget was told less than the truth.
namespace fenrik::fuzz {

constexpr std::uint64_t kBudget = 16 << 20;
// libtiff's directory and libjpeg's pools, made before the first pixel, beside the estimate.
constexpr std::uint64_t kSlack = 1 << 20;

using Probe = std::string (*)(int, SheetProbe&);
using Load = DecodedPage (*)(int, const SheetPage&);

inline int File() {
  static const int fd = ::memfd_create("sheet", MFD_CLOEXEC);
  if (fd < 0) __builtin_trap();
  return fd;
}

struct Held {
  std::atomic<bool> counting{false};
  std::atomic<std::int64_t> now{0};
  std::atomic<std::int64_t> peak{0};
};

inline Held& TheHeld() {
  static Held h;
  return h;
}

inline void OnMalloc(const volatile void*, std::size_t size) {
  Held& h = TheHeld();
  if (!h.counting.load(std::memory_order_relaxed)) return;
  const std::int64_t now = h.now.fetch_add(static_cast<std::int64_t>(size)) + std::int64_t(size);
  std::int64_t peak = h.peak.load();
  while (now > peak && !h.peak.compare_exchange_weak(peak, now)) {
  }
}

inline void OnFree(const volatile void* p) {
  Held& h = TheHeld();
  if (!h.counting.load(std::memory_order_relaxed) || !p) return;
  h.now.fetch_sub(static_cast<std::int64_t>(__sanitizer_get_allocated_size(p)));
}

// Counts what the loads allocate, when the runtime can say.
inline bool Counting() {
  static const bool installed = __sanitizer_install_malloc_and_free_hooks &&
                                __sanitizer_get_allocated_size &&
                                __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree) != 0;
  return installed;
}

inline void CheckDib(const std::uint8_t* dib, const SheetPage& page) {
  const BitmapInfoHeader& h = DibHeader(dib);
  if (h.biWidth != page.width || h.biHeight != page.height || h.biBitCount != page.bits)
    __builtin_trap();
  if (h.biBitCount != 8 && h.biBitCount != 24) __builtin_trap();
  if (h.biSizeImage != DibStride(h.biWidth, h.biBitCount) * static_cast<std::size_t>(h.biHeight))
    __builtin_trap();
  if (DibBlockSize(dib) > DecodedBytes(page)) __builtin_trap();
  // Every byte read, so an uninitialised or short block shows under the sanitizers.
  unsigned sum = 0;
  for (std::size_t i = 0, n = DibBlockSize(dib); i < n; ++i) sum += dib[i];
  if (sum == 0xFFFFFFFFu) __builtin_trap();
}

inline int Run(const std::uint8_t* data, std::size_t size, Probe probe, Load load) {
  const int fd = File();
  if (::ftruncate(fd, 0) != 0) __builtin_trap();
  for (std::size_t done = 0; done < size;) {
    const ssize_t n = ::pwrite(fd, data + done, size - done, static_cast<off_t>(done));
    if (n <= 0) __builtin_trap();
    done += static_cast<std::size_t>(n);
  }
  SheetProbe listed;
  const std::string why = probe(fd, listed);
  if (why.empty() == listed.pages.empty()) __builtin_trap();       // pages, or a reason
  if (listed.pages.size() > kMaxSheetPages + 1) __builtin_trap();  // the bound holds
  const bool counting = Counting();
  Held& held = TheHeld();
  for (const SheetPage& page : listed.pages) {
    if (!page.refusal.empty()) continue;
    const std::uint64_t needs = DecodedBytes(page) + page.decodeBuffer;
    if (needs > kBudget) continue;  // refused by the budget before anything is allocated
    held.now = 0;
    held.peak = 0;
    held.counting = counting;
    DecodedPage r = load(fd, page);
    held.counting = false;
    if (!r.dib && r.error.empty()) __builtin_trap();
    if (r.dib) CheckDib(r.dib.get(), page);
    if (counting && static_cast<std::uint64_t>(held.peak.load()) > needs + kSlack) __builtin_trap();
  }
  return 0;
}

}  // namespace fenrik::fuzz
