/*
 * Expands a BMP RLE4 or RLE8 stream into rows of packed pixels. DecodeBmpRle reads two bytes at a
 * time, as a run or as an escape, and moves a cursor that starts at the bottom left. Runs and
 * literals are checked against the picture before they write. Pixels the stream skips are not
 * touched, so the caller must clear the buffer first; after a failure it may be partly written.
 */
#include "imaging/detail/bmp_rle.h"

#include <string>

#include "common/texts.h"

namespace fenrik {

namespace {

struct Cursor {
  std::int64_t x = 0, y = 0;  // y counts stored rows, bottom row 0
};

// At 4 bits the even pixel is the high half of its byte: x = 5 goes to the low half of byte 2, and
// pixel 4 beside it is kept.
void PutPixel(std::uint8_t* row, int bits, std::int64_t x, std::uint8_t value) {
  if (bits == 8) {
    row[x] = value;
    return;
  }
  std::uint8_t& b = row[x / 2];
  b = (x % 2 == 0) ? static_cast<std::uint8_t>((b & 0x0F) | value << 4)
                   : static_cast<std::uint8_t>((b & 0xF0) | (value & 0x0F));
}

std::string Where(const Cursor& c) {
  return SystemText(TextId::kRleAt, {std::to_string(c.x), std::to_string(c.y)});
}

std::string Said(TextId id) { return std::string(SystemText(id)); }

}  // namespace

bool DecodeBmpRle(std::span<const std::uint8_t> stream, int bits, std::int32_t width,
                  std::int32_t height, std::uint8_t* pixels, std::size_t stride,
                  std::string& error) {
  Cursor c;
  std::size_t i = 0;
  const std::size_t n = stream.size();
  // A run or literal block must lie within one row of the picture.
  auto fits = [&](std::int64_t count) {
    if (c.y >= height) {
      error = Said(TextId::kRlePastTop) + Where(c);
      return false;
    }
    if (c.x + count > width) {
      error = Said(TextId::kRlePastRow) + Where(c);
      return false;
    }
    return true;
  };
  while (true) {
    // `i` never passes `n`, so this unsigned difference cannot wrap; the clamp after a literal
    // block keeps it so.
    if (n - i < 2) {
      if (c.y >= height) return true;  // every row given; the end marker alone is missing
      error = Said(TextId::kRleNoEnd) + Where(c);
      return false;
    }
    const std::uint8_t count = stream[i];
    const std::uint8_t code = stream[i + 1];
    i += 2;
    if (count > 0) {
      if (!fits(count)) return false;
      std::uint8_t* row = pixels + static_cast<std::size_t>(c.y) * stride;
      // At 4 bits a run alternates the two halves of `code`: count 5 with 0x3A gives 3, A, 3, A,
      // 3.
      for (int k = 0; k < count; ++k) {
        const std::uint8_t v =
            bits == 8 ? code : static_cast<std::uint8_t>(k % 2 == 0 ? code >> 4 : code & 0x0F);
        PutPixel(row, bits, c.x + k, v);
      }
      c.x += count;
      continue;
    }
    switch (code) {
      case 0:  // end of line
        // `y` may reach or pass `height` here without an error; fits() stops any later pixels, and
        // an end marker is still accepted.
        c.x = 0;
        ++c.y;
        break;
      case 1:  // end of bitmap
        return true;
      case 2: {  // move right and up
        if (n - i < 2) {
          error = Said(TextId::kRleMoveCut) + Where(c);
          return false;
        }
        c.x += stream[i];
        c.y += stream[i + 1];
        i += 2;
        // Resting just past a row's last pixel is allowed, and so is the start of the row above
        // the top, where only an end can follow.
        if (c.x > width || c.y > height || (c.y == height && c.x > 0)) {
          error = Said(TextId::kRleMoveOut) + Where(c);
          return false;
        }
        break;
      }
      default: {  // literal block of `code` pixels, padded to an even byte count
        // Five 4-bit pixels take 3 bytes, padded to 4. Only the 3 are required; a missing pad byte
        // is tolerated below.
        const std::size_t bytes = bits == 8 ? code : (code + 1u) / 2;
        const std::size_t padded = bytes + (bytes & 1);
        if (!fits(code)) return false;
        if (n - i < bytes) {
          error = Said(TextId::kRleLiteralCut) + Where(c);
          return false;
        }
        std::uint8_t* row = pixels + static_cast<std::size_t>(c.y) * stride;
        for (int k = 0; k < code; ++k) {
          const std::uint8_t b = stream[i + (bits == 8 ? k : k / 2)];
          const std::uint8_t v =
              bits == 8 ? b : static_cast<std::uint8_t>(k % 2 == 0 ? b >> 4 : b & 0x0F);
          PutPixel(row, bits, c.x + k, v);
        }
        c.x += code;
        i += n - i < padded ? n - i : padded;
        break;
      }
    }
  }
}

}  // namespace fenrik
