#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Builds BMP files byte by byte for tests, including the odd and broken ones no writer makes.
namespace fenrik::testing {

struct BmpSpec {
  std::uint32_t headerBytes = 40;  // 12 writes an OS/2 core header
  std::int32_t width = 1;
  std::int32_t height = 1;  // negative: rows given top row first
  std::uint16_t planes = 1;
  std::uint16_t bits = 24;
  std::uint32_t compression = 0;
  std::uint32_t clrUsed = 0;
  // Colour entries as blue, green, red, reserved (three bytes each under a core header).
  std::vector<std::uint32_t> palette;
  // Channel masks: after a 40-byte header when given, else inside a header of 52 bytes or more.
  std::vector<std::uint32_t> masks;
  std::size_t gapBeforePixels = 0;
  std::optional<std::uint32_t> offBits;  // overrides the computed bfOffBits
  std::vector<std::uint8_t> pixels;      // the file's pixel bytes as stored
};

// 0xBBGGRR-style entry: blue in the low byte, as RGBQUAD lies in memory.
constexpr std::uint32_t Bgr(std::uint8_t b, std::uint8_t g, std::uint8_t r) {
  return std::uint32_t{b} | std::uint32_t{g} << 8 | std::uint32_t{r} << 16;
}

std::vector<std::uint8_t> MakeBmp(const BmpSpec& layout);

// Rows of `stride` bytes from pixel bytes given row by row without padding (padding filled with
// `pad`).
std::vector<std::uint8_t> PadRows(const std::vector<std::vector<std::uint8_t>>& rows,
                                  std::size_t stride, std::uint8_t pad = 0);

std::vector<std::uint8_t> ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);

}  // namespace fenrik::testing
