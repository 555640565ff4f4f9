#include "output/save_image.h"

#include <optional>
#include <string>

#include "common/cues.h"
#include "common/text.h"
#include "common/texts.h"
#include "imaging/bmp_file.h"
#include "imaging/png_writer.h"
#include "output/output_type.h"

namespace fenrik {

Result SaveImage(const std::uint8_t* image, std::string_view path) {
  // The path is a zero-terminated byte string: what follows a NUL is not part of the name.
  path = path.substr(0, path.find('\0'));
  if (path.size() < 5)
    return Result::Failure(Status::kRefused, "name")
        .Tell(cue::kDame, SystemText(TextId::kBadName, {path}));
  const std::optional<Codec> codec = CodecOfName(path);
  if (!codec)
    return Result::Failure(Status::kRefused, "name")
        .Tell(cue::kDame, SystemText(TextId::kBadExtension, {path}));
  const std::string name(path);
  Result r = *codec == Codec::kBmp ? WriteBmpFile(image, name) : WritePng(image, name);
  if (!r.ok()) r.Tell(cue::kDame, WithReason(SystemText(TextId::kWriteFailed, {path}), r.reason));
  return r;
}

}  // namespace fenrik
