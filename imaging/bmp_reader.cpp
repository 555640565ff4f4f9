#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "common/limits.h"
#include "imaging/bmp_file.h"
#include "imaging/bmp_format.h"
#include "imaging/bmp_rle.h"

// What the reader delivers: a packed DIB at the file's own depth, bottom-up with a positive height,
// RLE decoded, biSizeImage = stride × height. Images that BI_RGB can describe get a 40-byte header
// and biCompression 0. 16- and 32-bit files whose channel masks differ from BI_RGB's fixed layout
// get a 108-byte V4 header with biCompression BI_BITFIELDS and the masks inside the header, so that
// no masks sit between header and pixels and DibPixels stays header + colour table. Colour tables
// are kept for 1- to 8-bit images only (as long as the file's, biClrUsed = its entry count) and
// dropped for deeper ones.
namespace fenrik {

namespace {

using bmp::Le16;
using bmp::Le32;

struct Masks {
  std::uint32_t red = 0, green = 0, blue = 0, alpha = 0;
};

struct Layout {
  std::size_t headerBytes = 0;
  bool os2 = false;   // OS/2 1.x or 2.x header
  bool core = false;  // OS/2 1.x: 16-bit sizes, 3-byte colour entries
  std::int64_t width = 0, height = 0;
  bool topDown = false;
  unsigned planes = 0, bits = 0;
  std::uint32_t compression = bmp::kRgb;
  std::uint32_t clrUsed = 0, clrImportant = 0;
  std::int32_t xPels = 0, yPels = 0;
  bool bitFields = false;
  Masks masks;
  std::size_t tableOffset = 0;  // from the file's start
  std::size_t tableEntries = 0;
  std::size_t entryBytes = 4;
  std::size_t pixelOffset = 0;
};

BmpLoadResult Refuse(std::string why) {
  BmpLoadResult r;
  r.error = std::move(why);
  return r;
}

std::string Num(std::int64_t v) { return std::to_string(v); }

bool KnownHeaderSize(std::size_t size) {
  switch (size) {
    case bmp::kCoreHeaderBytes:
    case bmp::kOs2ShortBytes:
    case bmp::kInfoHeaderBytes:
    case bmp::kV2HeaderBytes:
    case bmp::kV3HeaderBytes:
    case bmp::kOs2LongBytes:
    case bmp::kV4HeaderBytes:
    case bmp::kV5HeaderBytes:
      return true;
    default:
      return false;
  }
}

// A mask must be one run of set bits inside the pixel, and no two may share a bit.
bool MasksSound(const Masks& m, unsigned bits, std::string& error) {
  const std::uint64_t limit = bits == 32 ? 0xFFFFFFFFull : (1ull << bits) - 1;
  const std::uint32_t all[] = {m.red, m.green, m.blue, m.alpha};
  std::uint32_t seen = 0;
  for (std::uint32_t mask : all) {
    if (mask > limit) {
      error = "a channel mask reaches past the " + Num(bits) + "-bit pixel";
      return false;
    }
    if (mask & seen) {
      error = "channel masks overlap";
      return false;
    }
    seen |= mask;
    if (mask == 0) continue;
    const std::uint32_t low = mask & (~mask + 1);
    if (((mask + low) & mask) != 0) {
      error = "a channel mask is not one run of bits";
      return false;
    }
  }
  return true;
}

BmpLoadResult ParseLayout(std::span<const std::uint8_t> f, Layout& L) {
  const std::uint8_t* p = f.data();
  if (f.size() < bmp::kFileHeaderBytes + 4) return Refuse("file too short for a BMP header");
  if (p[0] != 'B' || p[1] != 'M') return Refuse("not a BMP file (no \"BM\" signature)");
  L.pixelOffset = Le32(p + 10);
  L.headerBytes = Le32(p + 14);
  if (!KnownHeaderSize(L.headerBytes))
    return Refuse("unknown BMP header size " + Num(Le32(p + 14)));
  if (f.size() < bmp::kFileHeaderBytes + L.headerBytes)
    return Refuse("file truncated inside the BMP header");
  const std::uint8_t* h = p + bmp::kFileHeaderBytes;
  L.core = L.headerBytes == bmp::kCoreHeaderBytes;
  L.os2 = L.core || L.headerBytes == bmp::kOs2ShortBytes || L.headerBytes == bmp::kOs2LongBytes;
  if (L.core) {
    L.width = Le16(h + 4);
    L.height = Le16(h + 6);
    L.planes = Le16(h + 8);
    L.bits = Le16(h + 10);
  } else {
    L.width = static_cast<std::int32_t>(Le32(h + 4));
    L.height = static_cast<std::int32_t>(Le32(h + 8));
    L.planes = Le16(h + 12);
    L.bits = Le16(h + 14);
  }
  if (L.headerBytes >= bmp::kInfoHeaderBytes) {
    L.compression = Le32(h + 16);
    L.xPels = static_cast<std::int32_t>(Le32(h + 24));
    L.yPels = static_cast<std::int32_t>(Le32(h + 28));
    L.clrUsed = Le32(h + 32);
    L.clrImportant = Le32(h + 36);
  }

  if (L.width <= 0) return Refuse("image width " + Num(L.width) + " is not positive");
  if (L.height == 0) return Refuse("image height is 0");
  L.topDown = L.height < 0;
  if (L.topDown) L.height = -L.height;
  if (L.width > kMaxDibDimension || L.height > kMaxDibDimension ||
      L.width * L.height > kMaxDibPixels)
    return Refuse("image of " + Num(L.width) + " x " + Num(L.height) + " pixels is too large");
  if (L.planes != 1) return Refuse("plane count " + Num(L.planes) + " is not 1");
  switch (L.bits) {
    case 1:
    case 2:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32:
      break;
    default:
      return Refuse("unsupported bit depth " + Num(L.bits));
  }

  std::size_t masksInFile = 0;  // masks stored after a 40-byte header
  switch (L.compression) {
    case bmp::kRgb:
      break;
    case bmp::kRle8:
    case bmp::kRle4:
      if (L.bits != (L.compression == bmp::kRle8 ? 8u : 4u))
        return Refuse("RLE" + std::string(L.compression == bmp::kRle8 ? "8" : "4") + " with " +
                      Num(L.bits) + " bits per pixel");
      if (L.topDown) return Refuse("RLE image stored top-down");
      break;
    case bmp::kBitFields:
    case bmp::kAlphaBitFields:
      if (L.os2) return Refuse("unsupported compression (OS/2 Huffman or RLE24)");
      if (L.bits != 16 && L.bits != 32)
        return Refuse("channel masks with " + Num(L.bits) + " bits per pixel");
      L.bitFields = true;
      if (L.headerBytes == bmp::kInfoHeaderBytes)
        masksInFile = L.compression == bmp::kAlphaBitFields ? 16 : 12;
      break;
    case bmp::kJpeg:
      return Refuse(L.os2 ? "unsupported compression (OS/2 RLE24)"
                          : "unsupported compression (embedded JPEG)");
    case bmp::kPng:
      return Refuse("unsupported compression (embedded PNG)");
    default:
      return Refuse("unsupported compression " + Num(L.compression));
  }

  std::size_t afterHeader = bmp::kFileHeaderBytes + L.headerBytes;
  if (L.bitFields) {
    const std::uint8_t* m = h + bmp::kInfoHeaderBytes;
    if (masksInFile != 0) {
      if (f.size() < afterHeader + masksInFile)
        return Refuse("file truncated in the channel masks");
      m = p + afterHeader;
      afterHeader += masksInFile;
    }
    L.masks.red = Le32(m);
    L.masks.green = Le32(m + 4);
    L.masks.blue = Le32(m + 8);
    const bool haveAlpha = masksInFile == 16 || (masksInFile == 0 && L.headerBytes >= 56);
    L.masks.alpha = haveAlpha ? Le32(m + 12) : 0;
    std::string why;
    if (!MasksSound(L.masks, L.bits, why)) return Refuse(why);
  }

  L.tableOffset = afterHeader;
  L.entryBytes = L.core ? 3 : 4;
  if (L.pixelOffset < afterHeader || L.pixelOffset > f.size())
    return Refuse(
        "pixel offset " + Num(L.pixelOffset) + " lies " +
        (L.pixelOffset < afterHeader ? "inside the headers" : "past the end of the file"));
  if (L.bits <= 8) {
    const std::size_t most = std::size_t{1} << L.bits;
    if (L.clrUsed > most)
      return Refuse("colour table of " + Num(L.clrUsed) + " entries where " + Num(L.bits) +
                    " bits per pixel allow at most " + Num(static_cast<std::int64_t>(most)));
    std::size_t entries = L.clrUsed != 0 ? L.clrUsed : most;
    // OS/2 files and files that leave the count at 0 may carry fewer entries than the depth
    // allows; the room before the pixels tells how many.
    const std::size_t room = (L.pixelOffset - afterHeader) / L.entryBytes;
    if (L.clrUsed == 0 && entries > room) entries = room;
    if (entries == 0) return Refuse("palette image without a colour table");
    if (afterHeader + entries * L.entryBytes > L.pixelOffset)
      return Refuse("colour table of " + Num(static_cast<std::int64_t>(entries)) +
                    " entries runs into the pixels");
    L.tableEntries = entries;
  }
  return {};
}

// Some pixel of the first `width` in a row names an entry past the colour table.
bool IndexPastTable(const std::uint8_t* row, std::int64_t width, unsigned bits,
                    std::size_t entries) {
  if (bits == 8) {
    for (std::int64_t x = 0; x < width; ++x)
      if (row[x] >= entries) return true;
    return false;
  }
  const unsigned perByte = 8 / bits;
  const unsigned mask = (1u << bits) - 1;
  for (std::int64_t x = 0; x < width; ++x) {
    const unsigned shift = 8 - bits * (1 + static_cast<unsigned>(x % perByte));
    if (((row[x / perByte] >> shift) & mask) >= entries) return true;
  }
  return false;
}

void WriteHeader(std::uint8_t* dib, const Layout& L, std::size_t headerBytes, std::size_t entries,
                 std::size_t imageBytes) {
  std::memset(dib, 0, headerBytes);
  bmp::PutLe32(dib, static_cast<std::uint32_t>(headerBytes));
  bmp::PutLe32(dib + 4, static_cast<std::uint32_t>(L.width));
  bmp::PutLe32(dib + 8, static_cast<std::uint32_t>(L.height));
  bmp::PutLe16(dib + 12, 1);
  bmp::PutLe16(dib + 14, static_cast<std::uint16_t>(L.bits));
  bmp::PutLe32(dib + 16, headerBytes == bmp::kV4HeaderBytes ? bmp::kBitFields : bmp::kRgb);
  bmp::PutLe32(dib + 20, static_cast<std::uint32_t>(imageBytes));
  bmp::PutLe32(dib + 24, static_cast<std::uint32_t>(L.xPels));
  bmp::PutLe32(dib + 28, static_cast<std::uint32_t>(L.yPels));
  bmp::PutLe32(dib + 32, static_cast<std::uint32_t>(entries));
  bmp::PutLe32(dib + 36, L.clrImportant <= entries ? L.clrImportant : 0);
  if (headerBytes == bmp::kV4HeaderBytes) {
    bmp::PutLe32(dib + 40, L.masks.red);
    bmp::PutLe32(dib + 44, L.masks.green);
    bmp::PutLe32(dib + 48, L.masks.blue);
    bmp::PutLe32(dib + 52, L.masks.alpha);
    bmp::PutLe32(dib + 56, bmp::kWindowsColorSpace);
  }
}

bool DefaultMasks(const Masks& m, unsigned bits) {
  if (m.alpha != 0) return false;
  if (bits == 16) return m.red == 0x7C00 && m.green == 0x03E0 && m.blue == 0x001F;
  return m.red == 0xFF0000 && m.green == 0xFF00 && m.blue == 0xFF;
}

}  // namespace

BmpLoadResult ReadBmp(std::span<const std::uint8_t> f) {
  Layout L;
  if (BmpLoadResult bad = ParseLayout(f, L); !bad.error.empty()) return bad;

  const std::size_t stride = DibStride(L.width, static_cast<int>(L.bits));
  const std::size_t imageBytes = stride * static_cast<std::size_t>(L.height);
  if (imageBytes > 0xFFFFFFFFu) return Refuse("image too large");
  const bool rle = L.compression == bmp::kRle8 || L.compression == bmp::kRle4;
  const std::span<const std::uint8_t> data = f.subspan(L.pixelOffset);
  if (!rle && data.size() < imageBytes)
    return Refuse("file truncated: the pixel rows need " +
                  Num(static_cast<std::int64_t>(imageBytes)) + " bytes, " +
                  Num(static_cast<std::int64_t>(data.size())) + " are left");

  const std::size_t headerBytes =
      L.bitFields && !DefaultMasks(L.masks, L.bits) ? bmp::kV4HeaderBytes : bmp::kInfoHeaderBytes;
  const std::size_t tableBytes = 4 * L.tableEntries;
  UniqueDib dib(AllocateDibBlock(headerBytes + tableBytes + imageBytes));
  if (!dib) return Refuse("not enough memory for the image");
  std::uint8_t* block = dib.get();
  WriteHeader(block, L, headerBytes, L.tableEntries, imageBytes);

  std::uint8_t* table = block + headerBytes;
  for (std::size_t i = 0; i < L.tableEntries; ++i) {
    const std::uint8_t* e = f.data() + L.tableOffset + i * L.entryBytes;
    table[4 * i] = e[0];
    table[4 * i + 1] = e[1];
    table[4 * i + 2] = e[2];
    table[4 * i + 3] = L.entryBytes == 4 ? e[3] : 0;
  }

  std::uint8_t* pixels = table + tableBytes;
  if (rle) {
    std::memset(pixels, 0, imageBytes);
    std::string why;
    if (!DecodeBmpRle(data, static_cast<int>(L.bits), static_cast<std::int32_t>(L.width),
                      static_cast<std::int32_t>(L.height), pixels, stride, why))
      return Refuse(why);
  } else if (!L.topDown) {
    std::memcpy(pixels, data.data(), imageBytes);
  } else {
    for (std::int64_t r = 0; r < L.height; ++r)
      std::memcpy(pixels + static_cast<std::size_t>(L.height - 1 - r) * stride,
                  data.data() + static_cast<std::size_t>(r) * stride, stride);
  }

  if (L.bits <= 8 && L.tableEntries < (std::size_t{1} << L.bits)) {
    for (std::int64_t r = 0; r < L.height; ++r)
      if (IndexPastTable(pixels + static_cast<std::size_t>(r) * stride, L.width, L.bits,
                         L.tableEntries))
        return Refuse("pixels name colours past the " +
                      Num(static_cast<std::int64_t>(L.tableEntries)) + "-entry colour table");
  }
  BmpLoadResult ok;
  ok.dib = std::move(dib);
  return ok;
}

BmpLoadResult LoadBmpFile(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return Refuse("cannot open " + path + ": " + std::strerror(errno));
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> closer(file, std::fclose);
  struct stat st {};
  if (fstat(fileno(file), &st) != 0 || !S_ISREG(st.st_mode))
    return Refuse(path + " is not a regular file");
  // Pixels past the ceiling are refused anyway; never read more than a legal image can use.
  constexpr std::uint64_t kMostBytes = 4 * static_cast<std::uint64_t>(kMaxDibPixels) + (64 << 20);
  const std::uint64_t size =
      std::min<std::uint64_t>(static_cast<std::uint64_t>(st.st_size), kMostBytes);
  std::unique_ptr<std::uint8_t[]> bytes(new (std::nothrow) std::uint8_t[size ? size : 1]);
  if (!bytes) return Refuse("not enough memory to read " + path);
  const std::size_t got = std::fread(bytes.get(), 1, size, file);
  if (got != size && std::ferror(file))
    return Refuse("cannot read " + path + ": " + std::strerror(errno));
  return ReadBmp(std::span<const std::uint8_t>(bytes.get(), got));
}

}  // namespace fenrik
