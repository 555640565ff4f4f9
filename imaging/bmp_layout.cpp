/*
 * Turns the leading bytes of a BMP file into a Layout: where masks, colour table and pixels lie
 * and how to read them. ParseLayout works from front to back, each step relying on bounds proved
 * by the earlier ones, and the table comes last because its room depends on header, masks and
 * pixel offset. The first refusal ends it and its text is returned; an empty string means success.
 * Whether the pixel data is complete is left to the caller.
 */
#include "imaging/detail/bmp_layout.h"

#include "common/texts.h"
#include "imaging/checks.h"

namespace fenrik::bmp {

namespace {

std::string Refuse(TextId why) { return std::string(SystemText(why)); }
std::string Refuse(TextId why, std::initializer_list<std::string_view> args) {
  return SystemText(why, args);
}

std::string Num(std::int64_t v) { return std::to_string(v); }

bool KnownHeaderSize(std::size_t size) {
  switch (size) {
    case kCoreHeaderBytes:
    case kOs2ShortBytes:
    case kInfoHeaderBytes:
    case kV2HeaderBytes:
    case kV3HeaderBytes:
    case kOs2LongBytes:
    case kV4HeaderBytes:
    case kV5HeaderBytes:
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
      error = Refuse(TextId::kBmpMaskTooWide, {Num(bits)});
      return false;
    }
    if (mask & seen) {
      error = Refuse(TextId::kBmpMasksOverlap);
      return false;
    }
    seen |= mask;
    if (mask == 0) continue;
    // Adding the lowest set bit to an unbroken run carries right through it: 0x7C00 + 0x0400 =
    // 0x8000, which shares no bit with the mask. A gap stops the carry: 0x0500 + 0x0100 = 0x0600
    // still shares 0x0400 and is refused. A run ending at bit 31 wraps to 0 and passes.
    const std::uint32_t low = mask & (~mask + 1);
    if (((mask + low) & mask) != 0) {
      error = Refuse(TextId::kBmpMaskNotRun);
      return false;
    }
  }
  return true;
}

}  // namespace

// `f` may be just the start of a file `fileBytes` long: reads are bounded by f.size(), while the
// pixel offset is held against the full length. `L` is filled along the way, so after a refusal it
// may be partly set.
std::string ParseLayout(std::span<const std::uint8_t> f, std::uint64_t fileBytes, Layout& L) {
  const std::uint8_t* p = f.data();
  if (f.size() < kFileHeaderBytes + 4) return Refuse(TextId::kBmpTooShort);
  if (p[0] != 'B' || p[1] != 'M') return Refuse(TextId::kBmpNoSignature);
  L.pixelOffset = Le32(p + 10);
  L.headerBytes = Le32(p + 14);
  if (!KnownHeaderSize(L.headerBytes)) return Refuse(TextId::kBmpHeaderSize, {Num(Le32(p + 14))});
  if (f.size() < kFileHeaderBytes + L.headerBytes) return Refuse(TextId::kBmpHeaderCut);
  const std::uint8_t* h = p + kFileHeaderBytes;
  L.core = L.headerBytes == kCoreHeaderBytes;
  L.os2 = L.core || L.headerBytes == kOs2ShortBytes || L.headerBytes == kOs2LongBytes;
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
  if (L.headerBytes >= kInfoHeaderBytes) {
    L.compression = Le32(h + 16);
    L.xPels = static_cast<std::int32_t>(Le32(h + 24));
    L.yPels = static_cast<std::int32_t>(Le32(h + 28));
    L.clrUsed = Le32(h + 32);
    L.clrImportant = Le32(h + 36);
  }

  if (L.width <= 0) return Refuse(TextId::kBmpWidth, {Num(L.width)});
  if (L.height == 0) return Refuse(TextId::kBmpHeightZero);
  // A negative height marks rows stored top first: -480 becomes topDown with height 480. The sign
  // must go before the ceiling check and the size arithmetic that follows.
  L.topDown = L.height < 0;
  if (L.topDown) L.height = -L.height;
  if (Result ceiling = CheckPixelCeiling(L.width, L.height); !ceiling.ok()) return ceiling.reason;
  if (L.planes != 1) return Refuse(TextId::kBmpPlanes, {Num(L.planes)});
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
      return Refuse(TextId::kBmpDepth, {Num(L.bits)});
  }

  std::size_t masksInFile = 0;  // masks stored after a 40-byte header
  switch (L.compression) {
    case kRgb:
      break;
    case kRle8:
    case kRle4:
      if (L.bits != (L.compression == kRle8 ? 8u : 4u))
        return Refuse(TextId::kBmpRleDepth, {L.compression == kRle8 ? "8" : "4", Num(L.bits)});
      if (L.topDown) return Refuse(TextId::kBmpRleTopDown);
      break;
    case kBitFields:
    case kAlphaBitFields:
      if (L.os2) return Refuse(TextId::kBmpHuffman);
      if (L.bits != 16 && L.bits != 32) return Refuse(TextId::kBmpMasksDepth, {Num(L.bits)});
      L.bitFields = true;
      if (L.headerBytes == kInfoHeaderBytes)
        masksInFile = L.compression == kAlphaBitFields ? 16 : 12;
      break;
    case kJpeg:
      return Refuse(L.os2 ? TextId::kBmpRle24 : TextId::kBmpInnerJpeg);
    case kPng:
      return Refuse(TextId::kBmpInnerPng);
    default:
      return Refuse(TextId::kBmpCompression, {Num(L.compression)});
  }

  std::size_t afterHeader = kFileHeaderBytes + L.headerBytes;
  if (L.bitFields) {
    const std::uint8_t* m = h + kInfoHeaderBytes;
    // Masks behind a 40-byte header push the colour table back by 12 or 16 bytes; longer headers
    // hold them inside, from offset 40 on.
    if (masksInFile != 0) {
      if (f.size() < afterHeader + masksInFile) return Refuse(TextId::kBmpMasksCut);
      m = p + afterHeader;
      afterHeader += masksInFile;
    }
    L.masks.red = Le32(m);
    L.masks.green = Le32(m + 4);
    L.masks.blue = Le32(m + 8);
    // A 52-byte header ends right after the blue mask, so reading a fourth one there would take
    // bytes that belong to whatever follows; alpha is then 0.
    const bool haveAlpha = masksInFile == 16 || (masksInFile == 0 && L.headerBytes >= 56);
    L.masks.alpha = haveAlpha ? Le32(m + 12) : 0;
    std::string why;
    if (!MasksSound(L.masks, L.bits, why)) return why;
  }

  L.tableOffset = afterHeader;
  L.entryBytes = L.core ? 3 : 4;
  if (L.pixelOffset < afterHeader || L.pixelOffset > fileBytes)
    return Refuse(
        L.pixelOffset < afterHeader ? TextId::kBmpOffsetInHeaders : TextId::kBmpOffsetPastEnd,
        {Num(L.pixelOffset)});
  if (L.bits <= 8) {
    const std::size_t most = std::size_t{1} << L.bits;
    if (L.clrUsed > most)
      return Refuse(TextId::kBmpTableTooLong,
                    {Num(L.clrUsed), Num(L.bits), Num(static_cast<std::int64_t>(most))});
    std::size_t entries = L.clrUsed != 0 ? L.clrUsed : most;
    // OS/2 files and files that leave the count at 0 may carry fewer entries than the depth
    // allows; the room before the pixels tells how many.
    const std::size_t room = (L.pixelOffset - afterHeader) / L.entryBytes;
    // With 48 bytes before the pixels and 3-byte entries there is room for 16, so an 8-bit file
    // without a count gets 16 entries, not 256. A stated count is not trimmed; the next checks
    // refuse it if it does not fit.
    if (L.clrUsed == 0 && entries > room) entries = room;
    if (entries == 0) return Refuse(TextId::kBmpNoTable);
    if (afterHeader + entries * L.entryBytes > L.pixelOffset)
      return Refuse(TextId::kBmpTableInPixels, {Num(static_cast<std::int64_t>(entries))});
    // Matters only when `f` is shorter than the file, since the pixel offset already keeps the
    // table within `fileBytes`.
    if (L.tableOffset + entries * L.entryBytes > f.size()) return Refuse(TextId::kBmpTableCut);
    L.tableEntries = entries;
  }
  return {};
}

// Callers ask this before comparing sizes: RLE data has no length that follows from the
// dimensions.
bool IsRle(const Layout& L) { return L.compression == kRle8 || L.compression == kRle4; }

}  // namespace fenrik::bmp
