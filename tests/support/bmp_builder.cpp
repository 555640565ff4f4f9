/*
 * Lays out BMP files in memory from a spec, and moves byte vectors to and from disk. MakeBmp
 * starts with zeroed headers and patches fields at fixed offsets, then appends loose masks,
 * palette, gap and pixels in that order. Fields are written as given, even when they contradict
 * each other, so a test can describe a broken file.
 */
#include "tests/support/bmp_builder.h"

#include <fstream>
#include <iterator>

namespace fenrik::testing {

namespace {
void Put16(std::vector<std::uint8_t>& v, std::size_t at, std::uint16_t x) {
  v[at] = x & 0xFF;
  v[at + 1] = x >> 8;
}
void Put32(std::vector<std::uint8_t>& v, std::size_t at, std::uint32_t x) {
  for (int i = 0; i < 4; ++i) v[at + i] = (x >> (8 * i)) & 0xFF;
}
}  // namespace

std::vector<std::uint8_t> MakeBmp(const BmpSpec& s) {
  const bool core = s.headerBytes == 12;
  const bool masksAfter = !s.masks.empty() && s.headerBytes == 40;
  const std::size_t entryBytes = core ? 3 : 4;
  std::vector<std::uint8_t> f(14 + s.headerBytes, 0);
  f[0] = 'B';
  f[1] = 'M';
  // Offsets count from the start of the file: the info header follows the 14-byte file header, so
  // its byte n lies at 14 + n.
  Put32(f, 14, s.headerBytes);
  if (core) {
    Put16(f, 18, static_cast<std::uint16_t>(s.width));
    Put16(f, 20, static_cast<std::uint16_t>(s.height));
    Put16(f, 22, s.planes);
    Put16(f, 24, s.bits);
  } else {
    Put32(f, 18, static_cast<std::uint32_t>(s.width));
    Put32(f, 22, static_cast<std::uint32_t>(s.height));
    Put16(f, 26, s.planes);
    Put16(f, 28, s.bits);
    if (s.headerBytes >= 40) {
      Put32(f, 30, s.compression);
      Put32(f, 34, static_cast<std::uint32_t>(s.pixels.size()));
      Put32(f, 38, 2835);
      Put32(f, 42, 2835);
      Put32(f, 46, s.clrUsed);
    }
    // Mask i ends at header byte 44 + 4 * i, so a 52-byte header takes three and a 56-byte one
    // four; masks past that are dropped.
    if (!s.masks.empty() && s.headerBytes >= 52)
      for (std::size_t i = 0; i < s.masks.size() && 40 + 4 * i + 4 <= s.headerBytes; ++i)
        Put32(f, 54 + 4 * i, s.masks[i]);
  }
  if (masksAfter)
    for (std::uint32_t m : s.masks) {
      f.resize(f.size() + 4);
      Put32(f, f.size() - 4, m);
    }
  for (std::uint32_t e : s.palette)
    for (std::size_t i = 0; i < entryBytes; ++i) f.push_back((e >> (8 * i)) & 0xFF);
  f.resize(f.size() + s.gapBeforePixels, 0);
  // Taken before the pixels are appended, while the size still equals their start: 54 with a
  // 40-byte header and no masks, palette or gap.
  Put32(f, 10, s.offBits ? *s.offBits : static_cast<std::uint32_t>(f.size()));
  f.insert(f.end(), s.pixels.begin(), s.pixels.end());
  Put32(f, 2, static_cast<std::uint32_t>(f.size()));
  return f;
}

std::vector<std::uint8_t> PadRows(const std::vector<std::vector<std::uint8_t>>& rows,
                                  std::size_t stride, std::uint8_t pad) {
  std::vector<std::uint8_t> out;
  for (const auto& r : rows) {
    out.insert(out.end(), r.begin(), r.end());
    // The subtraction is unsigned, so `stride` must be at least the row's length; a 6-byte row
    // with stride 8 gets two pad bytes.
    out.resize(out.size() + (stride - r.size()), pad);
  }
  return out;
}

std::vector<std::uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

}  // namespace fenrik::testing
