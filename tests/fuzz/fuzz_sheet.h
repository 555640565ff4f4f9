#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "imaging/detail/sheet_readers.h"
#include "imaging/dib.h"

// Drives one sheet reader as the tool does, through a real file descriptor: the bytes go into an
// in-memory file, the reader lists the pages from it and decodes each one it listed. Pages past a
// few million pixels are listed but not decoded, as a memory budget would hold them back: the
// fuzzer looks for faults, not for big allocations.
namespace fenrik::fuzz {

using Probe = std::string (*)(int, std::vector<SheetPage>&);
using Load = DecodedPage (*)(int, const SheetPage&);

inline int File() {
  static const int fd = ::memfd_create("sheet", MFD_CLOEXEC);
  if (fd < 0) __builtin_trap();
  return fd;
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
  std::vector<SheetPage> pages;
  const std::string why = probe(fd, pages);
  if (why.empty() == pages.empty()) __builtin_trap();  // pages, or a reason
  for (const SheetPage& page : pages) {
    if (!page.refusal.empty() || std::int64_t{page.width} * page.height > (std::int64_t{1} << 22))
      continue;
    const DecodedPage r = load(fd, page);
    if (!r.dib && r.error.empty()) __builtin_trap();
    if (r.dib) CheckDib(r.dib.get(), page);
  }
  return 0;
}

}  // namespace fenrik::fuzz
