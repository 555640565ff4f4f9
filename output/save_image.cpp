#include "output/save_image.h"

#include <array>
#include <string>

#include "common/cues.h"
#include "common/text.h"
#include "common/texts.h"
#include "imaging/bmp_file.h"
#include "imaging/png_writer.h"

namespace fenrik {
namespace {

enum class Coding { kBmp, kPng, kNone };

Coding CodingOf(std::string_view path) {
  std::array<char, 4> ext;
  for (std::size_t i = 0; i < ext.size(); ++i) {
    const char c = path[path.size() - 4 + i];
    ext[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  const std::string_view e(ext.data(), ext.size());
  if (e == ".bmp") return Coding::kBmp;
  if (e == ".orl" || e == ".orp" || e == ".png") return Coding::kPng;
  return Coding::kNone;
}

}  // namespace

Result SaveImage(const std::uint8_t* image, std::string_view path) {
  // The path is a zero-terminated byte string: what follows a NUL is not part of the name.
  path = path.substr(0, path.find('\0'));
  if (path.size() < 5)
    return Result::Failure(Status::kRefused, "name")
        .Tell(cue::kDame, SystemText(TextId::kBadName, {path}));
  const std::string name(path);
  Result r;
  switch (CodingOf(path)) {
    case Coding::kBmp:
      r = WriteBmpFile(image, name);
      break;
    case Coding::kPng:
      r = WritePng(image, name);
      break;
    case Coding::kNone:
      return Result::Failure(Status::kRefused, "name")
          .Tell(cue::kDame, SystemText(TextId::kBadExtension, {path}));
  }
  if (!r.ok()) r.Tell(cue::kDame, WithReason(SystemText(TextId::kWriteFailed, {path}), r.reason));
  return r;
}

}  // namespace fenrik
