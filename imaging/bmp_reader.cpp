#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "common/limits.h"
#include "common/regular_file.h"
#include "common/texts.h"
#include "imaging/bmp_file.h"
#include "imaging/detail/bmp_layout.h"
#include "imaging/detail/bmp_rle.h"

// What the reader delivers: a packed DIB at the file's own depth, bottom-up with a positive height,
// RLE decoded, biSizeImage = stride × height. Images that BI_RGB can describe get a 40-byte header
// and biCompression 0. 16- and 32-bit files whose channel masks differ from BI_RGB's fixed layout
// get a 108-byte V4 header with biCompression BI_BITFIELDS and the masks inside the header, so that
// no masks sit between header and pixels and DibPixels stays header + colour table. Colour tables
// are kept for 1- to 8-bit images only (as long as the file's, biClrUsed = its entry count) and
// dropped for deeper ones.
namespace fenrik {

namespace {

using bmp::Layout;

constexpr char kLoadStep[] = "load";

BmpLoadResult Refuse(std::string why, Status status = Status::kBadInput) {
  BmpLoadResult r;
  r.result = Result::Failure(status, kLoadStep, std::move(why));
  return r;
}

std::string Num(std::uint64_t v) { return std::to_string(v); }

bool DefaultMasks(const bmp::Masks& m, unsigned bits) {
  if (m.alpha != 0) return false;
  if (bits == 16) return m.red == 0x7C00 && m.green == 0x03E0 && m.blue == 0x001F;
  return m.red == 0xFF0000 && m.green == 0xFF00 && m.blue == 0xFF;
}

std::size_t Stride(const Layout& L) { return DibStride(L.width, static_cast<int>(L.bits)); }
std::size_t ImageBytes(const Layout& L) { return Stride(L) * static_cast<std::size_t>(L.height); }

void WriteHeader(std::uint8_t* dib, const Layout& L, std::size_t headerBytes) {
  std::memset(dib, 0, headerBytes);
  bmp::PutLe32(dib, static_cast<std::uint32_t>(headerBytes));
  bmp::PutLe32(dib + 4, static_cast<std::uint32_t>(L.width));
  bmp::PutLe32(dib + 8, static_cast<std::uint32_t>(L.height));
  bmp::PutLe16(dib + 12, 1);
  bmp::PutLe16(dib + 14, static_cast<std::uint16_t>(L.bits));
  bmp::PutLe32(dib + 16, headerBytes == bmp::kV4HeaderBytes ? bmp::kBitFields : bmp::kRgb);
  bmp::PutLe32(dib + 20, static_cast<std::uint32_t>(ImageBytes(L)));
  bmp::PutLe32(dib + 24, static_cast<std::uint32_t>(L.xPels));
  bmp::PutLe32(dib + 28, static_cast<std::uint32_t>(L.yPels));
  bmp::PutLe32(dib + 32, static_cast<std::uint32_t>(L.tableEntries));
  bmp::PutLe32(dib + 36, L.clrImportant <= L.tableEntries ? L.clrImportant : 0);
  if (headerBytes == bmp::kV4HeaderBytes) {
    bmp::PutLe32(dib + 40, L.masks.red);
    bmp::PutLe32(dib + 44, L.masks.green);
    bmp::PutLe32(dib + 48, L.masks.blue);
    bmp::PutLe32(dib + 52, L.masks.alpha);
    bmp::PutLe32(dib + 56, bmp::kWindowsColorSpace);
  }
}

// A block with header and colour table filled; its pixels are the caller's to fill.
UniqueDib StartDib(const Layout& L, std::span<const std::uint8_t> head) {
  const std::size_t headerBytes =
      L.bitFields && !DefaultMasks(L.masks, L.bits) ? bmp::kV4HeaderBytes : bmp::kInfoHeaderBytes;
  UniqueDib dib(AllocateDibBlock(headerBytes + 4 * L.tableEntries + ImageBytes(L)));
  if (!dib) return dib;
  WriteHeader(dib.get(), L, headerBytes);
  std::uint8_t* table = dib.get() + headerBytes;
  for (std::size_t i = 0; i < L.tableEntries; ++i) {
    const std::uint8_t* e = head.data() + L.tableOffset + i * L.entryBytes;
    table[4 * i] = e[0];
    table[4 * i + 1] = e[1];
    table[4 * i + 2] = e[2];
    table[4 * i + 3] = L.entryBytes == 4 ? e[3] : 0;
  }
  return dib;
}

void FlipRows(std::uint8_t* pixels, const Layout& L) {
  const std::size_t stride = Stride(L);
  std::vector<std::uint8_t> temp(stride);
  for (std::int64_t a = 0, b = L.height - 1; a < b; ++a, --b) {
    std::uint8_t* ra = pixels + static_cast<std::size_t>(a) * stride;
    std::uint8_t* rb = pixels + static_cast<std::size_t>(b) * stride;
    std::memcpy(temp.data(), ra, stride);
    std::memcpy(ra, rb, stride);
    std::memcpy(rb, temp.data(), stride);
  }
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

// The finished image, or a refusal when its pixels name colours the table lacks.
BmpLoadResult Finish(UniqueDib dib, const Layout& L) {
  if (L.bits <= 8 && L.tableEntries < (std::size_t{1} << L.bits)) {
    const std::uint8_t* pixels = DibPixels(dib.get());
    for (std::int64_t r = 0; r < L.height; ++r)
      if (IndexPastTable(pixels + static_cast<std::size_t>(r) * Stride(L), L.width, L.bits,
                         L.tableEntries))
        return Refuse(SystemText(TextId::kBmpPastTable, {Num(L.tableEntries)}));
  }
  BmpLoadResult ok;
  ok.dib = std::move(dib);
  return ok;
}

std::string Truncated(const Layout& L, std::uint64_t fileBytes) {
  return SystemText(TextId::kBmpTruncated, {Num(ImageBytes(L)), Num(fileBytes - L.pixelOffset)});
}

}  // namespace

BmpLoadResult ReadBmp(std::span<const std::uint8_t> f) {
  Layout L;
  if (std::string why = bmp::ParseLayout(f, f.size(), L); !why.empty()) return Refuse(why);
  const std::span<const std::uint8_t> data = f.subspan(L.pixelOffset);
  if (!bmp::IsRle(L) && data.size() < ImageBytes(L)) return Refuse(Truncated(L, f.size()));
  UniqueDib dib = StartDib(L, f);
  if (!dib) return Refuse(std::string(SystemText(TextId::kNoMemoryForImage)), Status::kNoMemory);
  std::uint8_t* pixels = DibPixels(dib.get());
  if (bmp::IsRle(L)) {
    std::memset(pixels, 0, ImageBytes(L));
    std::string why;
    if (!DecodeBmpRle(data, static_cast<int>(L.bits), static_cast<std::int32_t>(L.width),
                      static_cast<std::int32_t>(L.height), pixels, Stride(L), why))
      return Refuse(why);
  } else {
    std::memcpy(pixels, data.data(), ImageBytes(L));
    if (L.topDown) FlipRows(pixels, L);
  }
  return Finish(std::move(dib), L);
}

BmpLoadResult LoadBmpFile(const std::string& path) {
  Loaded<RegularStream> opened = OpenRegularStream(path);
  if (!opened.ok()) return Refuse(opened.result.reason, Status::kIoError);
  const UniqueFile stream = std::move(opened.value.file);
  const std::uint64_t fileBytes = opened.value.size;
  std::FILE* file = stream.get();
  auto readError = [&] {
    return Refuse(SystemText(TextId::kCannotReadFile, {path, std::strerror(errno)}),
                  Status::kIoError);
  };

  // Headers, masks and colour table sit in the first bytes; uncompressed rows are then read
  // straight into the image's block, with no second copy of the file in memory.
  constexpr std::size_t kHeadBytes = 64 << 10;
  static_assert(kHeadBytes >= bmp::kFileHeaderBytes + bmp::kV5HeaderBytes + 16 + 4 * 256);
  std::vector<std::uint8_t> head(
      static_cast<std::size_t>(std::min<std::uint64_t>(fileBytes, kHeadBytes)));
  head.resize(std::fread(head.data(), 1, head.size(), file));
  if (std::ferror(file)) return readError();
  Layout L;
  // Headers, masks and the largest colour table end well inside the first read, so a refusal
  // there is final: reading the rest of a large file that is no BMP would only cost memory.
  if (std::string why = bmp::ParseLayout(head, fileBytes, L); !why.empty()) return Refuse(why);
  if (!bmp::IsRle(L) && L.pixelOffset <= head.size()) {
    if (fileBytes - L.pixelOffset < ImageBytes(L)) return Refuse(Truncated(L, fileBytes));
    UniqueDib dib = StartDib(L, head);
    if (!dib) return Refuse(std::string(SystemText(TextId::kNoMemoryForImage)), Status::kNoMemory);
    std::uint8_t* pixels = DibPixels(dib.get());
    const std::size_t inHead = std::min(head.size() - L.pixelOffset, ImageBytes(L));
    std::memcpy(pixels, head.data() + L.pixelOffset, inHead);
    const std::size_t rest = ImageBytes(L) - inHead;
    if (rest != 0 && (std::fseek(file, static_cast<long>(L.pixelOffset + inHead), SEEK_SET) != 0 ||
                      std::fread(pixels + inHead, 1, rest, file) != rest))
      return std::ferror(file)
                 ? readError()
                 : Refuse(std::string(SystemText(TextId::kFileShrank)), Status::kIoError);
    if (L.topDown) FlipRows(pixels, L);
    return Finish(std::move(dib), L);
  }

  // RLE, or a table past the first bytes: the whole file, up to what a legal image can use.
  constexpr std::uint64_t kMostBytes = 4 * static_cast<std::uint64_t>(kMaxDibPixels) + (64 << 20);
  const std::uint64_t size = std::min(fileBytes, kMostBytes);
  std::unique_ptr<std::uint8_t[]> bytes(new (std::nothrow) std::uint8_t[size ? size : 1]);
  if (!bytes) return Refuse(SystemText(TextId::kNoMemoryToRead, {path}), Status::kNoMemory);
  if (std::fseek(file, 0, SEEK_SET) != 0) return readError();
  const std::size_t got = std::fread(bytes.get(), 1, size, file);
  if (got != size && std::ferror(file)) return readError();
  return ReadBmp(std::span<const std::uint8_t>(bytes.get(), got));
}

}  // namespace fenrik
