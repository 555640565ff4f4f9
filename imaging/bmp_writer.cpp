/*
 * Checks a packed DIB and writes it behind a BMP file header. The block's length is not passed in
 * but computed from its own header, so the header is checked before any size is derived from it,
 * and input is refused before the output is opened. The two-argument form runs the other one on
 * its own AtomicFile and then commits.
 */
#include <cerrno>
#include <cstring>
#include <span>

#include "common/atomic_file.h"
#include "common/texts.h"
#include "imaging/bmp_file.h"
#include "imaging/checks.h"
#include "imaging/detail/bmp_format.h"

namespace fenrik {

namespace {

constexpr char kStep[] = "write";

Result Fail(Status status, std::string why) {
  return Result::Failure(status, kStep, std::move(why));
}

// The block's layout must be one the rules can walk, or the write would read past it; `why`
// says which it is not.
bool Writable(const BitmapInfoHeader& h, std::string& why) {
  switch (h.biSize) {
    case bmp::kInfoHeaderBytes:
    case bmp::kV4HeaderBytes:
    case bmp::kV5HeaderBytes:
      break;
    default:
      why = SystemText(TextId::kBmpWriteHeader, {std::to_string(h.biSize)});
      return false;
  }
  if (h.biWidth <= 0 || h.biHeight <= 0) {
    why =
        SystemText(TextId::kBmpWriteSize, {std::to_string(h.biWidth), std::to_string(h.biHeight)});
    return false;
  }
  switch (h.biBitCount) {
    case 1:
    case 2:
    case 4:
    case 8:
      if (h.biClrUsed > (1u << h.biBitCount)) {
        why = SystemText(TextId::kBmpWriteTable);
        return false;
      }
      break;
    case 16:
    case 24:
    case 32:
      break;
    default:
      why = SystemText(TextId::kBmpWriteDepth, {std::to_string(h.biBitCount)});
      return false;
  }
  // Bit fields need a header longer than 40 bytes, which holds the masks itself; behind a 40-byte
  // header they would be extra bytes between header and pixels.
  if (h.biCompression != bmp::kRgb &&
      !(h.biCompression == bmp::kBitFields && h.biSize > bmp::kInfoHeaderBytes)) {
    why = SystemText(TextId::kBmpWriteCompressed);
    return false;
  }
  return true;
}

}  // namespace

Result WriteBmpFile(const std::uint8_t* dib, const std::string& path, AtomicFile& out) {
  if (!dib) return Fail(Status::kBadInput, std::string(SystemText(TextId::kWriteNoImage)));
  const BitmapInfoHeader& h = DibHeader(dib);
  std::string why;
  if (Result ceiling = CheckPixelCeiling(h.biWidth, h.biHeight); !ceiling.ok())
    return Fail(Status::kBadInput, SystemText(TextId::kWriteOverCeiling, {ceiling.reason}));
  if (!Writable(h, why)) return Fail(Status::kBadInput, why);
  // With a 40-byte header, 1024 bytes of table and 24 of pixels, this is 1064 and `block` 1088;
  // the file header then gets size 1102 and pixel offset 1078.
  const std::size_t headerAndTable = h.biSize + DibColorTableSize(h);
  const std::size_t block =
      headerAndTable + DibStride(h.biWidth, h.biBitCount) * static_cast<std::size_t>(h.biHeight);
  // The file header stores its size in 32 bits; this limit keeps both casts below from losing
  // bits.
  if (bmp::kFileHeaderBytes + block > 0xFFFFFFFFu)
    return Fail(Status::kBadInput, std::string(SystemText(TextId::kBmpWriteTooLarge)));

  std::uint8_t fileHeader[bmp::kFileHeaderBytes] = {'B', 'M'};
  bmp::PutLe32(fileHeader + 2, static_cast<std::uint32_t>(bmp::kFileHeaderBytes + block));
  bmp::PutLe32(fileHeader + 10, static_cast<std::uint32_t>(bmp::kFileHeaderBytes + headerAndTable));

  if (!out.Open(path)) return Fail(Status::kIoError, std::strerror(errno));
  const std::span<const std::uint8_t> pieces[] = {fileHeader, {dib, block}};
  if (!out.Write(pieces)) {
    // Saved first because Abandon() may itself change errno.
    const int e = errno;
    out.Abandon();
    return Fail(Status::kIoError, std::strerror(e));
  }
  return Result::Written(path);
}

Result WriteBmpFile(const std::uint8_t* dib, const std::string& path) {
  AtomicFile out;
  Result r = WriteBmpFile(dib, path, out);
  // Commit only after a complete write; until it succeeds, the success in `r` is provisional.
  if (r.ok() && !out.Commit()) return Fail(Status::kIoError, std::strerror(errno));
  return r;
}

}  // namespace fenrik
