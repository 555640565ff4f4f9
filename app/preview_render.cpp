#include "app/preview_render.h"

#include <cstring>

#include "batch/process_sheet.h"
#include "common/texts.h"

namespace fenrik {

bool PreviewTurned(const RenderParams& p) { return p.rotate && !p.noProcessing; }

PreviewImages RenderForPreview(const std::uint8_t* sheet, const RenderParams& p) {
  PreviewImages out;
  if (!sheet) return out;
  const std::size_t bytes = DibBlockSize(sheet);
  UniqueDib copy(AllocateDibBlock(bytes));
  if (!copy) {
    out.failure = SystemText(TextId::kOutOfMemory, {p.outputPath});
    return out;
  }
  std::memcpy(copy.get(), sheet, bytes);
  RenderedSheet r = RenderSheet(p, std::move(copy));
  if (!r.result.ok()) {
    out.failure = r.result.notices.empty() ? r.result.reason : r.result.notices.front().text;
    return out;
  }
  // What a run would report for a missing image: it could not be allocated.
  if ((r.outputWanted && !r.output) || (r.maskWanted && !r.mask))
    out.failure = SystemText(TextId::kOutOfMemory, {p.outputPath});
  out.result = ShareDib(std::move(r.output));
  out.mask = ShareDib(std::move(r.mask));
  return out;
}

}  // namespace fenrik
