/*
 * Writes one image or a group of images in two phases: every file is first written under a
 * temporary name, and the real names are taken only once all writes have succeeded. The
 * single-image call passes through as a group of one. For each image the group call runs the
 * overload taking an AtomicFile, which picks the codec by name and leaves the commit to its
 * caller.
 */
#include "output/save_image.h"

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "common/cues.h"
#include "common/text.h"
#include "common/texts.h"
#include "imaging/bmp_file.h"
#include "imaging/output_type.h"
#include "imaging/png_writer.h"

namespace fenrik {

Result SaveImage(const std::uint8_t* image, std::string_view path, AtomicFile& out) {
  // The path is a zero-terminated byte string: what follows a NUL is not part of the name.
  path = path.substr(0, path.find('\0'));
  // At least one byte must precede the four-byte extension: "a.png" passes, ".png" is refused.
  if (path.size() < 5)
    return Result::Failure(Status::kRefused, "name")
        .Tell(cue::kDame, SystemText(TextId::kBadName, {path}));
  const std::optional<Codec> codec = CodecOfName(path);
  if (!codec)
    return Result::Failure(Status::kRefused, "name")
        .Tell(cue::kDame, SystemText(TextId::kBadExtension, {path}));
  const std::string name(path);
  Result r = *codec == Codec::kBmp ? WriteBmpFile(image, name, out) : WritePng(image, name, out);
  if (!r.ok()) r.Tell(cue::kDame, WithReason(SystemText(TextId::kWriteFailed, {path}), r.reason));
  return r;
}

Result SaveImage(const std::uint8_t* image, std::string_view path) {
  const ImageToSave one{image, std::string(path.substr(0, path.find('\0'))), nullptr};
  return SaveImages({&one, 1});
}

Result SaveImages(std::span<const ImageToSave> images) {
  std::vector<AtomicFile> files(images.size());
  Result r;
  for (std::size_t i = 0; i < images.size(); ++i) {
    Result one = SaveImage(images[i].image, images[i].path, files[i]);
    if (one.status == Status::kRefused && images[i].refusalCue)
      one.Tell(images[i].refusalCue, SystemText(TextId::kWriteFailed, {images[i].path}));
    if (!one.ok()) return one;  // the files made so far are removed with `files`
    r.Merge(std::move(one));
  }
  // Kept in the order of images, so that the index in failed also finds the path to report.
  std::vector<AtomicFile*> all;
  for (AtomicFile& f : files) all.push_back(&f);
  std::size_t failed = 0;
  if (!AtomicFile::CommitTogether(all, &failed)) {
    // Taken first, because building the message below may change errno.
    const char* why = std::strerror(errno);
    const std::string& path = images[failed].path;
    return Result::Failure(Status::kIoError, "write", why)
        .Tell(cue::kDame, WithReason(SystemText(TextId::kWriteFailed, {path}), why));
  }
  return r;
}

}  // namespace fenrik
