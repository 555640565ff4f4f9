#include "tests/support/dib_fixtures.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

namespace fenrik::testing {

UniqueDib MakeDib(int width, int height, int bits, std::uint32_t clrUsed,
                  std::uint32_t headerSize) {
  BitmapInfoHeader h{};
  h.biSize = headerSize;
  h.biWidth = width;
  h.biHeight = height;
  h.biPlanes = 1;
  h.biBitCount = static_cast<std::uint16_t>(bits);
  h.biClrUsed = clrUsed;
  const std::size_t image = DibStride(width, bits) * static_cast<std::size_t>(height);
  h.biSizeImage = static_cast<std::uint32_t>(image);
  const std::size_t table = DibColorTableSize(h);
  UniqueDib dib(AllocateDibBlock(headerSize + table + image));
  std::memset(dib.get(), 0, headerSize + table + image);
  std::memcpy(dib.get(), &h, sizeof h);
  RgbQuad* quads = DibColorTable(dib.get());
  for (std::size_t i = 0; i < table / 4; ++i)
    quads[i] = RgbQuad{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                       static_cast<std::uint8_t>(i * 7), 0};
  return dib;
}

TempDir::TempDir() {
  static std::atomic<int> serial{0};
  path_ = std::filesystem::temp_directory_path() /
          ("fenrik-test-" + std::to_string(::getpid()) + "-" + std::to_string(serial++));
  std::filesystem::remove_all(path_);
  std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string TempDir::Listing() const {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(path_))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "" : " ") + n;
  return out;
}

}  // namespace fenrik::testing
