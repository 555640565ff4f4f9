#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "imaging/dib.h"

// How the stored samples of a PNG, TIFF or JPEG sheet become the 8- or 24-bit packed DIB the job
// takes. One set of rules for every format: a reader says how its rows are stored and hands them
// over a row at a time.
//
//  - RGB → 24 bits; palette → 8 bits with that palette; grey → 8 bits with a grey ramp.
//  - 16-bit samples → 8 bits by (v × 255 + 32767) / 65535.
//  - 1, 2 and 4-bit samples → each value its grey (v × 255 / (2^bits − 1)) or palette entry.
//  - Alpha, or a colour key, lays the pixel over white paper (see ConvertRow).
//  - No gamma or colour-profile conversion: stored values are the scan's values.
namespace fenrik {

enum class ColorModel { kGrey, kPalette, kRgb };

struct PaletteColor {
  std::uint8_t red = 0, green = 0, blue = 0, alpha = 255;
};

struct StoredPixels {
  ColorModel model = ColorModel::kGrey;
  int bits = 8;                // per sample: 1, 2, 4 (one sample a pixel), 8 or 16
  int samples = 1;             // per pixel: colour, alpha and any extras the rules pass over
  int alpha = -1;              // the sample holding alpha, or -1
  bool premultiplied = false;  // colour already multiplied by alpha (TIFF associated alpha)
  bool bigEndian = true;       // 16-bit samples: PNG stores them so; libtiff hands the host's order
  bool minIsWhite = false;     // grey: 0 is white
  // A stored grey value ([0]) or RGB triple that is transparent (PNG tRNS outside palettes).
  std::optional<std::array<std::uint16_t, 3>> key;
  std::vector<PaletteColor> palette;  // 8-bit entries, alpha 255 where none is given
};

// 8 for grey and palette, 24 for RGB.
int DibBitsFor(ColorModel model);

// Empty when the rules take this layout, else why not (a reader's own misuse, or a file whose
// layout slipped past the reader's checks).
std::string CheckStoredPixels(const StoredPixels& stored);

// The 16-bit to 8-bit rounding.
constexpr std::uint8_t Reduce16(std::uint32_t v) {
  return static_cast<std::uint8_t>((v * 255 + 32767) / 65535);
}

// Colour c (0..255) with alpha a (0..255) laid over white: round(c × a / 255 + 255 × (255 − a) /
// 255), that is round((c × a + 255 × (255 − a)) / 255) in integers; 255 is odd, so no value falls
// on a half and "+ 127, divide" rounds exactly. Samples deeper than 8 bits are first reduced to 8.
constexpr std::uint8_t OverWhite(std::uint32_t c, std::uint32_t a) {
  return static_cast<std::uint8_t>((c * a + 255 * (255 - a) + 127) / 255);
}
// The same for a colour already multiplied by its alpha: c + 255 − a, at most 255.
constexpr std::uint8_t PremultipliedOverWhite(std::uint32_t c, std::uint32_t a) {
  const std::uint32_t v = c + 255 - a;
  return static_cast<std::uint8_t>(v > 255 ? 255 : v);
}

// A block with header and colour table (grey ramp, or the palette over white) for a sheet of
// this size; the pixels are the caller's to fill (row padding is zeroed). Null when it cannot be
// had. Resolution in pixels per metre, 0 when unknown.
UniqueDib NewSheetDib(const StoredPixels& stored, int width, int height,
                      std::int32_t xPelsPerMeter = 0, std::int32_t yPelsPerMeter = 0);

// Turns one row of `width` stored pixels into a DIB row. False when a pixel names a palette
// entry the palette lacks (the row is then incomplete).
bool ConvertRow(const StoredPixels& stored, const std::uint8_t* row, int width, std::uint8_t* out);

// Row `y` counted from the top, in a DIB whose rows are stored bottom row first.
std::uint8_t* DibRowFromTop(std::uint8_t* dib, int y);

// Pixels per metre for a resolution given per inch or per centimetre.
std::int32_t PelsPerMeter(double perUnit, bool perCentimetre);

}  // namespace fenrik
