/*
 * Turns rows of stored samples, as a decoder delivers them, into the rows of a bottom-up DIB: 8
 * bits with a colour table for grey and palette images, 24 bits in blue, green, red order for RGB.
 * CheckStoredPixels refuses layouts the converters could not index. NewSheetDib then builds the
 * block with header and colour table, and ConvertRow fills it one row at a time at the address
 * DibRowFromTop gives. Transparency is flattened onto white on the way, in the colour table for
 * palettes and per pixel otherwise.
 */
#include "imaging/detail/pixel_rules.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "common/texts.h"
#include "imaging/checks.h"

namespace fenrik {
namespace {

int ColorSamples(ColorModel m) { return m == ColorModel::kRgb ? 3 : 1; }

// Bytes 0x12 0x34 give 0x1234 when big-endian and 0x3412 when little-endian.
std::uint32_t Sample16(const std::uint8_t* p, bool bigEndian) {
  return bigEndian ? std::uint32_t{p[0]} << 8 | p[1] : std::uint32_t{p[1]} << 8 | p[0];
}

// Sample `i` of a row of samples of 8 or 16 bits, as stored.
std::uint32_t StoredSample(const StoredPixels& s, const std::uint8_t* row, std::size_t i) {
  return s.bits == 8 ? row[i] : Sample16(row + 2 * i, s.bigEndian);
}

std::uint8_t To8(const StoredPixels& s, std::uint32_t v) {
  return s.bits == 16 ? Reduce16(v) : static_cast<std::uint8_t>(v);
}

// The colour and alpha must both be reduced to 8 bits first. A premultiplied colour already
// carries its alpha, so it needs a rule that does not weigh it twice.
std::uint8_t Composite(const StoredPixels& s, std::uint8_t c, std::uint8_t a) {
  return s.premultiplied ? PremultipliedOverWhite(c, a) : OverWhite(c, a);
}

// Rows of one sample a pixel packed below 8 bits, first pixel in the high bits.
bool ConvertPacked(const StoredPixels& s, const std::uint8_t* row, int width, std::uint8_t* out) {
  const unsigned bits = static_cast<unsigned>(s.bits);
  const unsigned perByte = 8 / bits;
  const unsigned mask = (1u << bits) - 1;
  // Exact for each packed depth: 255, 85 and 17 for 1, 2 and 4 bits, so the highest sample always
  // becomes 255. A 2-bit sample of 2 becomes 170.
  const unsigned scale = 255 / mask;
  const bool palette = s.model == ColorModel::kPalette;
  const std::size_t entries = s.palette.size();
  for (int x = 0; x < width; ++x) {
    // For 2-bit samples, pixel 5 is the second of byte 1: 8 - 2 * (1 + 1) gives a shift of 4.
    const unsigned shift = 8 - bits * (1 + static_cast<unsigned>(x) % perByte);
    const unsigned v = (row[static_cast<unsigned>(x) / perByte] >> shift) & mask;
    if (palette) {
      if (v >= entries) return false;
      out[x] = static_cast<std::uint8_t>(v);
    } else if (s.key && v == (*s.key)[0]) {
      // The key is matched against the unscaled sample and before any inversion, because it is
      // given in stored values.
      out[x] = 255;
    } else {
      const unsigned g = v * scale;
      out[x] = static_cast<std::uint8_t>(s.minIsWhite ? 255 - g : g);
    }
  }
  return true;
}

bool ConvertGrey(const StoredPixels& s, const std::uint8_t* row, int width, std::uint8_t* out) {
  // A plain copy suffices here; with a single sample per pixel there is no room for alpha, so it
  // needs no test.
  if (s.bits == 8 && s.samples == 1 && !s.key && !s.minIsWhite) {
    std::memcpy(out, row, static_cast<std::size_t>(width));
    return true;
  }
  const std::size_t n = static_cast<std::size_t>(s.samples);
  for (std::size_t x = 0; x < static_cast<std::size_t>(width); ++x) {
    const std::uint32_t raw = StoredSample(s, row, x * n);
    // Compared at full depth: two 16-bit greys that reduce to the same byte must not both turn
    // transparent.
    if (s.key && raw == (*s.key)[0]) {
      out[x] = 255;
      continue;
    }
    std::uint8_t g = To8(s, raw);
    // Inverting has to precede compositing, or a fully transparent pixel would come out black
    // instead of white.
    if (s.minIsWhite) g = static_cast<std::uint8_t>(255 - g);
    if (s.alpha >= 0) g = Composite(s, g, To8(s, StoredSample(s, row, x * n + s.alpha)));
    out[x] = g;
  }
  return true;
}

// Copies indices, not colours, and steps over extra samples in each pixel. It reads one byte per
// index, which relies on CheckStoredPixels refusing palette indices wider than 8 bits.
bool ConvertPalette(const StoredPixels& s, const std::uint8_t* row, int width, std::uint8_t* out) {
  const std::size_t entries = s.palette.size();
  for (int x = 0; x < width; ++x) {
    const std::uint8_t v = row[static_cast<std::size_t>(x) * static_cast<std::size_t>(s.samples)];
    if (v >= entries) return false;
    out[x] = v;
  }
  return true;
}

bool ConvertRgb(const StoredPixels& s, const std::uint8_t* row, int width, std::uint8_t* out) {
  const std::size_t w = static_cast<std::size_t>(width);
  if (s.bits == 8 && s.samples == 3 && !s.key) {
    for (std::size_t x = 0; x < w; ++x, row += 3, out += 3) {
      out[0] = row[2];
      out[1] = row[1];
      out[2] = row[0];
    }
    return true;
  }
  if (s.bits == 8 && s.samples == 4 && s.alpha == 3 && !s.premultiplied) {
    for (std::size_t x = 0; x < w; ++x, row += 4, out += 3) {
      const std::uint8_t a = row[3];
      out[0] = OverWhite(row[2], a);
      out[1] = OverWhite(row[1], a);
      out[2] = OverWhite(row[0], a);
    }
    return true;
  }
  const std::size_t n = static_cast<std::size_t>(s.samples);
  for (std::size_t x = 0; x < w; ++x, out += 3) {
    const std::uint32_t r = StoredSample(s, row, x * n);
    const std::uint32_t g = StoredSample(s, row, x * n + 1);
    const std::uint32_t b = StoredSample(s, row, x * n + 2);
    // All three samples must equal the key; a match in one or two channels leaves the pixel
    // opaque.
    if (s.key && r == (*s.key)[0] && g == (*s.key)[1] && b == (*s.key)[2]) {
      out[0] = out[1] = out[2] = 255;
      continue;
    }
    std::uint8_t c[3] = {To8(s, r), To8(s, g), To8(s, b)};
    if (s.alpha >= 0) {
      const std::uint8_t a = To8(s, StoredSample(s, row, x * n + s.alpha));
      for (std::uint8_t& v : c) v = Composite(s, v, a);
    }
    out[0] = c[2];
    out[1] = c[1];
    out[2] = c[0];
  }
  return true;
}

}  // namespace

int DibBitsFor(ColorModel model) { return model == ColorModel::kRgb ? 24 : 8; }

// Returns an empty string for a usable layout, otherwise the reason for refusal. Extra samples are
// allowed from 8 bits up, and a negative alpha means there is none.
std::string CheckStoredPixels(const StoredPixels& s) {
  const int colour = ColorSamples(s.model);
  if (s.bits != 1 && s.bits != 2 && s.bits != 4 && s.bits != 8 && s.bits != 16)
    return SystemText(TextId::kSampleBits, {std::to_string(s.bits)});
  if (s.samples < colour || s.samples > 64) return std::string(SystemText(TextId::kSamplesModel));
  if (s.bits < 8 && s.samples != 1)
    return SystemText(TextId::kSampleBitsExtra, {std::to_string(s.bits)});
  // Alpha must follow the colour samples: RGB with four samples accepts only index 3, grey with
  // two only index 1.
  if (s.alpha >= 0 && (s.alpha < colour || s.alpha >= s.samples))
    return std::string(SystemText(TextId::kAlphaPlace));
  if (s.model == ColorModel::kPalette) {
    if (s.bits > 8) return SystemText(TextId::kPaletteIndexBits, {std::to_string(s.bits)});
    if (s.palette.empty() || s.palette.size() > 256)
      return std::string(SystemText(TextId::kNoUsablePalette));
    if (s.alpha >= 0 || s.key) return std::string(SystemText(TextId::kPaletteAlpha));
  }
  return {};
}

// Returns null for an empty or too large size, or when allocation fails. The caller still has to
// convert every row into the block.
UniqueDib NewSheetDib(const StoredPixels& s, int width, int height, std::int32_t xPels,
                      std::int32_t yPels) {
  if (width <= 0 || height <= 0 || !CheckPixelCeiling(width, height).ok()) return nullptr;
  const int bits = DibBitsFor(s.model);
  const std::size_t entries = bits == 24                        ? 0
                              : s.model == ColorModel::kPalette ? s.palette.size()
                                                                : 256;
  const std::size_t stride = DibStride(width, bits);
  const std::uint64_t image = std::uint64_t{stride} * static_cast<std::uint64_t>(height);
  // biSizeImage is a 32-bit field, so a larger image could not be described by its header.
  if (image > std::numeric_limits<std::uint32_t>::max()) return nullptr;

  BitmapInfoHeader h{};
  h.biSize = sizeof h;
  h.biWidth = width;
  // A positive height marks the rows as stored bottom-up, which DibRowFromTop counts on.
  h.biHeight = height;
  h.biPlanes = 1;
  h.biBitCount = static_cast<std::uint16_t>(bits);
  h.biSizeImage = static_cast<std::uint32_t>(image);
  h.biXPelsPerMeter = xPels;
  h.biYPelsPerMeter = yPels;
  h.biClrUsed = static_cast<std::uint32_t>(entries);
  UniqueDib dib(AllocateDibBlock(sizeof h + 4 * entries + image));
  if (!dib) return dib;
  std::memcpy(dib.get(), &h, sizeof h);
  RgbQuad* table = DibColorTable(dib.get());
  for (std::size_t i = 0; i < entries; ++i) {
    if (s.model == ColorModel::kPalette) {
      const PaletteColor& c = s.palette[i];
      // Palette alpha is blended here once per entry, which is why the row converters can pass
      // indices through untouched.
      table[i] = RgbQuad{OverWhite(c.blue, c.alpha), OverWhite(c.green, c.alpha),
                         OverWhite(c.red, c.alpha), 0};
    } else {
      const auto g = static_cast<std::uint8_t>(i);
      table[i] = RgbQuad{g, g, g, 0};
    }
  }
  // The converters write only the pixels, so the padding up to the stride is cleared here: 5
  // pixels at 24 bits use 15 bytes of a 16-byte row.
  const std::size_t used = static_cast<std::size_t>(width) * static_cast<std::size_t>(bits / 8);
  if (used < stride) {
    std::uint8_t* row = DibPixels(dib.get());
    for (int y = 0; y < height; ++y, row += stride) std::memset(row + used, 0, stride - used);
  }
  return dib;
}

// Fails for a palette index past the last entry, and the pixels before it have by then been
// written to out.
bool ConvertRow(const StoredPixels& s, const std::uint8_t* row, int width, std::uint8_t* out) {
  if (s.bits < 8) return ConvertPacked(s, row, width, out);
  switch (s.model) {
    case ColorModel::kGrey:
      return ConvertGrey(s, row, width, out);
    case ColorModel::kPalette:
      return ConvertPalette(s, row, width, out);
    case ColorModel::kRgb:
      return ConvertRgb(s, row, width, out);
  }
  return false;
}

// y counts from the top and must lie in 0 to height - 1. In a 100-row image, y = 0 addresses
// stored row 99.
std::uint8_t* DibRowFromTop(std::uint8_t* dib, int y) {
  const BitmapInfoHeader& h = DibHeader(dib);
  return DibPixels(dib) +
         static_cast<std::size_t>(h.biHeight - 1 - y) * DibStride(h.biWidth, h.biBitCount);
}

std::int32_t PelsPerMeter(double perUnit, bool perCentimetre) {
  // 300 per inch gives 11811 per metre after rounding; 118 per centimetre gives 11800.
  const double ppm = perCentimetre ? perUnit * 100 : perUnit / 0.0254;
  // The negated test also catches NaN, and the upper bound keeps the rounded value within 32 bits.
  // Zero stands for no usable resolution.
  if (!(ppm > 0) || ppm > std::numeric_limits<std::int32_t>::max()) return 0;
  return static_cast<std::int32_t>(std::lround(ppm));
}

}  // namespace fenrik
