#include "batch/sheet_cost.h"

#include <algorithm>

#include "common/cues.h"
#include "imaging/checks.h"
#include "imaging/dib.h"
#include "imaging/image_view.h"
#include "imaging/output_type.h"
#include "imaging/sheet_file.h"

namespace fenrik {
namespace {

std::uint64_t ImageBytes(std::int64_t w, std::int64_t h, int bits) {
  if (w <= 0 || h <= 0 || bits <= 0) return 0;
  const std::uint64_t stride = (std::uint64_t(w) * std::uint64_t(bits) + 31) / 32 * 4;
  return stride * std::uint64_t(h) + 40 + 4 * 256;
}

}  // namespace

SheetWork WorkOfSettings(const Settings& s, bool composite) {
  SheetWork w;
  w.processing = !s.noProcessing;
  const OutputTypeInfo* type = FindOutputType(s.outputType);
  w.outputBits = !s.noProcessing && type ? type->depth : 24;
  w.mask = WritesMask(s.outputType, s.makeMask, s.noProcessing);
  w.composite = composite;
  w.registration = !s.registration.layout.empty();
  return w;
}

std::optional<SheetShape> ProbeSheetShape(const std::string& path, std::size_t page) {
  return ShapeOfPage(ProbeSheetFile(path), page);
}

std::optional<SheetShape> ShapeOfPage(const SheetProbe& probe, std::size_t page) {
  if (page >= probe.pages.size() || !probe.pages[page].refusal.empty()) return std::nullopt;
  const SheetPage& p = probe.pages[page];
  return SheetShape{p.width, p.height, p.bits, p.decodeBuffer};
}

SheetShape ShapeOfImage(const ImageView& image) {
  return {image.width, image.height, image.bits, 0};
}

std::uint64_t SheetWorkingSet(const SheetShape& shape, const SheetWork& work) {
  const std::int64_t w = shape.width, h = shape.height;
  const std::uint64_t sheet = ImageBytes(w, h, shape.bits);
  const std::uint64_t loading = sheet + shape.readBuffer;
  // A sheet of a depth the job does not take is loaded, then refused.
  if (!CheckSheetDepth(shape.bits).ok()) return loading;
  // The composite widens an 8-bit sheet: both are held while it is copied.
  std::uint64_t held = sheet, widening = 0;
  if (work.registration) {
    // Moved into a new image, at 24 bits when it has to be turned; both live while it is made.
    held = ImageBytes(w, h, 24);
    widening = sheet + held;
  }
  if (work.composite && shape.bits == 8) {
    held = ImageBytes(w, h, 24);
    widening = std::max(widening, sheet + held);
  }
  if (!work.processing) return std::max({loading, widening, held});
  const std::uint64_t classified = ImageBytes(w, h, 8);
  const std::uint64_t output = work.outputBits > 0 ? ImageBytes(w, h, work.outputBits) : 0;
  const std::uint64_t mask = work.mask ? ImageBytes(w, h, 8) : 0;
  // The output of another depth is a copy made while the classified image still lives; the
  // mask is made from the sheet once the output exists.
  const std::uint64_t converting = classified + (work.outputBits != 8 ? output : 0);
  const std::uint64_t masking = (work.outputBits == 8 ? classified : output) + mask;
  return std::max({loading, widening, held + std::max(converting, masking)});
}

std::string MemorySizeText(std::uint64_t bytes, bool roundUp) {
  static const char* const kUnits[] = {"", "K", "M", "G", "T"};
  int unit = 0;
  while (unit < 4 && bytes >= (std::uint64_t{1} << (10 * (unit + 1)))) ++unit;
  // Tenths of the unit, rounded the way asked, so a need never shows as the limit it passes.
  const std::uint64_t size = std::uint64_t{1} << (10 * unit);
  const unsigned __int128 scaled = static_cast<unsigned __int128>(bytes) * 10;
  std::uint64_t tenths = static_cast<std::uint64_t>(scaled / size);
  if (roundUp && scaled % size) ++tenths;
  std::string text = std::to_string(tenths / 10);
  if (tenths % 10) text += "." + std::to_string(tenths % 10);
  return text + (unit ? kUnits[unit] : " bytes");
}

Result CheckSheetMemory(const std::string& input, std::size_t page, std::size_t pages,
                        std::uint64_t needs, std::uint64_t limit, TextId text) {
  if (limit == 0 || needs <= limit) return {};
  const std::string file =
      pages > 1
          ? input + " (" +
                SystemText(TextId::kPageOf, {std::to_string(page + 1), std::to_string(pages)}) + ")"
          : input;
  Result r = Result::Failure(Status::kRefused, "admit", "the sheet needs more memory than allowed");
  r.Tell(cue::kIya,
         SystemText(text, {file, MemorySizeText(needs, true), MemorySizeText(limit, false)}));
  return r;
}

}  // namespace fenrik
