#include <cerrno>
#include <cstring>
#include <span>

#include "common/atomic_file.h"
#include "imaging/bmp_file.h"
#include "imaging/checks.h"
#include "imaging/detail/bmp_format.h"

namespace fenrik {

namespace {

constexpr char kStep[] = "write";

Result Fail(Status status, std::string why) {
  return Result::Failure(status, kStep, std::move(why));
}

// The block's layout must be one the rules can walk, or the write would read past it.
bool Writable(const BitmapInfoHeader& h, std::string& why) {
  switch (h.biSize) {
    case bmp::kInfoHeaderBytes:
    case bmp::kV4HeaderBytes:
    case bmp::kV5HeaderBytes:
      break;
    default:
      why = "image header of " + std::to_string(h.biSize) + " bytes";
      return false;
  }
  if (h.biWidth <= 0 || h.biHeight <= 0) {
    why = "image of " + std::to_string(h.biWidth) + " x " + std::to_string(h.biHeight) + " pixels";
    return false;
  }
  switch (h.biBitCount) {
    case 1:
    case 2:
    case 4:
    case 8:
      if (h.biClrUsed > (1u << h.biBitCount)) {
        why = "colour table longer than the depth allows";
        return false;
      }
      break;
    case 16:
    case 24:
    case 32:
      break;
    default:
      why = "bit depth " + std::to_string(h.biBitCount);
      return false;
  }
  if (h.biCompression != bmp::kRgb &&
      !(h.biCompression == bmp::kBitFields && h.biSize > bmp::kInfoHeaderBytes)) {
    why = "compressed image";
    return false;
  }
  return true;
}

}  // namespace

Result WriteBmpFile(const std::uint8_t* dib, const std::string& path, AtomicFile& out) {
  if (!dib) return Fail(Status::kBadInput, "no image");
  const BitmapInfoHeader& h = DibHeader(dib);
  std::string why;
  if (Result ceiling = CheckPixelCeiling(h.biWidth, h.biHeight); !ceiling.ok())
    return Fail(Status::kBadInput, "cannot write: " + ceiling.reason);
  if (!Writable(h, why)) return Fail(Status::kBadInput, "cannot write an image with " + why);
  const std::size_t headerAndTable = h.biSize + DibColorTableSize(h);
  const std::size_t block =
      headerAndTable + DibStride(h.biWidth, h.biBitCount) * static_cast<std::size_t>(h.biHeight);
  if (bmp::kFileHeaderBytes + block > 0xFFFFFFFFu)
    return Fail(Status::kBadInput, "image too large for BMP");

  std::uint8_t fileHeader[bmp::kFileHeaderBytes] = {'B', 'M'};
  bmp::PutLe32(fileHeader + 2, static_cast<std::uint32_t>(bmp::kFileHeaderBytes + block));
  bmp::PutLe32(fileHeader + 10, static_cast<std::uint32_t>(bmp::kFileHeaderBytes + headerAndTable));

  if (!out.Open(path)) return Fail(Status::kIoError, std::strerror(errno));
  const std::span<const std::uint8_t> pieces[] = {fileHeader, {dib, block}};
  if (!out.Write(pieces)) {
    const int e = errno;
    out.Abandon();
    return Fail(Status::kIoError, std::strerror(e));
  }
  return Result::Written(path);
}

Result WriteBmpFile(const std::uint8_t* dib, const std::string& path) {
  AtomicFile out;
  Result r = WriteBmpFile(dib, path, out);
  if (r.ok() && !out.Commit()) return Fail(Status::kIoError, std::strerror(errno));
  return r;
}

}  // namespace fenrik
