#pragma once

#include <cstddef>
#include <cstdint>

// Byte-level pieces of the BMP file format shared by the reader, the RLE decoder and the writer.
namespace fenrik::bmp {

inline constexpr std::size_t kFileHeaderBytes = 14;
inline constexpr std::size_t kCoreHeaderBytes = 12;  // OS/2 1.x
inline constexpr std::size_t kOs2ShortBytes = 16;    // OS/2 2.x, truncated form
inline constexpr std::size_t kInfoHeaderBytes = 40;  // Windows 3
inline constexpr std::size_t kV2HeaderBytes = 52;    // 40 + RGB masks
inline constexpr std::size_t kV3HeaderBytes = 56;    // 40 + RGBA masks
inline constexpr std::size_t kOs2LongBytes = 64;     // OS/2 2.x, full form
inline constexpr std::size_t kV4HeaderBytes = 108;
inline constexpr std::size_t kV5HeaderBytes = 124;

enum Compression : std::uint32_t {
  kRgb = 0,
  kRle8 = 1,
  kRle4 = 2,
  kBitFields = 3,  // Huffman 1D under an OS/2 2.x header
  kJpeg = 4,       // RLE24 under an OS/2 2.x header
  kPng = 5,
  kAlphaBitFields = 6,
};

// 'Win ': the colour space the V4 headers we make declare.
inline constexpr std::uint32_t kWindowsColorSpace = 0x57696E20;

inline std::uint16_t Le16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
inline std::uint32_t Le32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
         std::uint32_t{p[3]} << 24;
}
inline void PutLe16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void PutLe32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace fenrik::bmp
