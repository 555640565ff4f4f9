#include "output/save_image.h"

#include <array>
#include <string>

#include "common/cues.h"
#include "common/notifier.h"
#include "common/text.h"
#include "imaging/imaging_service.h"
#include "output/png_writer.h"

namespace fenrik {
namespace {

constexpr char kBadName[] = "ファイル名が不正です.ファイル名＝%s";
constexpr char kBadExtension[] = "拡張子が不正です.ファイル名＝%s";
constexpr char kWriteFailed[] = "%sの書き込みに失敗しました";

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

int SaveImage(const std::uint8_t* image, std::string_view path) {
  // The path is a zero-terminated byte string: what follows a NUL is not part of the name.
  path = path.substr(0, path.find('\0'));
  Notifier& notifier = CurrentNotifier();
  if (path.size() < 5) {
    notifier.Tell(cue::kDame, FillText(kBadName, {path}));
    return -1;
  }
  const std::string name(path);
  switch (CodingOf(path)) {
    case Coding::kBmp:
      if (TWAIN_WriteNativeToFilename(image, name.c_str()) != 0)
        notifier.Tell(cue::kDame, FillText(kWriteFailed, {path}));
      return 0;
    case Coding::kPng:
      if (!WritePng(image, name)) notifier.Tell(cue::kDame, FillText(kWriteFailed, {path}));
      return 0;
    case Coding::kNone:
      break;
  }
  notifier.Tell(cue::kDame, FillText(kBadExtension, {path}));
  return -1;
}

}  // namespace fenrik
