#include "app/preview_render.h"

#include <cstring>
#include <thread>

#include "batch/process_sheet.h"
#include "batch/sheet_threads.h"
#include "common/texts.h"
#include "imaging/convert.h"
#include "imaging/image_view.h"
#include "imaging/output_type.h"
#include "lineart/classify.h"
#include "lineart/clean.h"
#include "lineart/line_mask.h"
#include "lineart/thin.h"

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
  RenderParams own = p;
  own.thinThreads = LoneSheetThreads();
  RenderedSheet r = RenderSheet(own, std::move(copy));
  out.registration = std::move(r.registration);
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

namespace {

// Runs `side` on a thread of its own while `main` runs here; both here when no thread can be had.
template <typename Side, typename Main>
void Beside(Side side, Main main) {
  std::thread t;
  try {
    t = std::thread(side);
  } catch (const std::system_error&) {
    side();
  }
  // Joined however `main` ends.
  struct Join {
    std::thread& t;
    ~Join() {
      if (t.joinable()) t.join();
    }
  } join{t};
  main();
}

// ExpandTo24Bit in four bands of rows at once: a full-colour sheet is four times the lines' bytes.
void ExpandInBands(const std::uint8_t* lines, std::uint8_t* full) {
  constexpr int kBands = 4;
  const int height = DibHeight(lines);
  const auto band = [&](int k) {
    const int first = height * k / kBands;
    ExpandTo24BitRows(lines, full, first, height * (k + 1) / kBands - first);
  };
  Beside([&] { band(0); },
         [&] { Beside([&] { band(1); }, [&] { Beside([&] { band(2); }, [&] { band(3); }); }); });
}

// A new image whose pixels' pages are already in memory, so that writing them first costs no
// faults; null when it cannot be had.
UniqueDib FaultedDib(int width, int height, int bits) {
  UniqueDib dib(CreateDib(width, height, bits));
  if (!dib) return nullptr;
  constexpr std::size_t kPage = 4096;
  volatile std::uint8_t* pixels = DibPixels(dib.get());
  const std::size_t bytes = DibStride(width, bits) * static_cast<std::size_t>(height);
  for (std::size_t at = 0; at < bytes; at += kPage) pixels[at] = 0;
  return dib;
}

UniqueDib CopyOf(const std::uint8_t* dib) {
  const std::size_t bytes = DibBlockSize(dib);
  UniqueDib copy(AllocateDibBlock(bytes));
  if (copy) std::memcpy(copy.get(), dib, bytes);
  return copy;
}

}  // namespace

PreviewImages PreviewPipeline::Render(const SharedDib& sheet, const RenderParams& p) {
  if (!sheet) return {};
  const int depth = DibDepth(sheet.get());
  // The kept stages start from the sheet as it lies; a registered sheet is moved first, so it
  // takes the job's own chain whole.
  if (p.base || p.registration.enabled || (depth != 8 && depth != 24))
    return RenderForPreview(sheet.get(), p);
  PreviewImages out;
  if (p.noProcessing) {
    out.result = sheet;  // what the run writes is the sheet itself
    return out;
  }
  if (sheet != sheet_) {
    *this = PreviewPipeline{};
    sheet_ = sheet;
  }
  const OutputTypeInfo* type = FindOutputType(p.outputType);
  const bool maskWanted = WritesMask(p.outputType, p.makeMask, false);
  const LinesKey linesKey{p.thresholdBlue, p.thresholdGreen,   p.thresholdRed,
                          p.rotate,        p.thinBoundaryLine, p.thinMainLine};
  const MaskKey maskKey{p.thresholdBlue, p.thresholdGreen, p.thresholdRed, p.rotate, p.maskOnBlack};
  const LineColors colors{p.mainLineColor, p.boundaryLineColor, p.backgroundColor};
  const Thresholds thresholds{p.thresholdBlue, p.thresholdGreen, p.thresholdRed};

  const bool newLines = type && (!lines_ || !(linesKey_ == linesKey));
  const bool newMask = maskWanted && (!mask_ || !(maskKey_ == maskKey));
  UniqueDib lines;
  UniqueDib mask;
  const int threads = LoneSheetThreads();
  const auto makeLines = [&] {
    // Each step on several threads; the boundary line is thinned before the main line.
    lines = ClassifySheet(ViewOfDib(sheet.get()), thresholds, colors, p.rotate, {}, threads);
    if (!lines) return;
    if (p.thinBoundaryLine) ThinLine(lines.get(), kBoundaryLineIndex, kBackgroundIndex, threads);
    if (p.thinMainLine) ThinLine(lines.get(), kMainLineIndex, kBackgroundIndex, threads);
    CleanStrayPixels(lines.get(), kBoundaryLineIndex, kBackgroundIndex, kMainLineIndex, threads);
  };
  const auto makeMask = [&] {
    mask = MakeLineMask(ViewOfDib(sheet.get()), p.rotate, thresholds, p.maskOnBlack);
  };
  // New lines need a new 4- or 24-bit result: its block is made, and its pages faulted in, on the
  // side thread while the lines take their time.
  UniqueDib ready;
  const bool readyWanted = newLines && type->depth != 8;
  const auto makeReady = [&] {
    const ImageView v = ViewOfDib(sheet.get());
    ready = p.rotate ? FaultedDib(v.height, v.width, type->depth)
                     : FaultedDib(v.width, v.height, type->depth);
  };
  const auto side = [&] {
    if (newMask) makeMask();
    if (readyWanted) makeReady();
  };
  if (newLines && (newMask || readyWanted))
    Beside(side, makeLines);
  else if (newLines)
    makeLines();
  else if (newMask)
    makeMask();
  // Anything that could not be had: the copying chain says what a run would.
  if ((newLines && !lines) || (newMask && !mask)) return RenderForPreview(sheet.get(), p);
  if (newLines) {
    lines_ = ShareDib(std::move(lines));
    linesKey_ = linesKey;
    result_.reset();
  }
  if (newMask) {
    mask_ = ShareDib(std::move(mask));
    maskKey_ = maskKey;
  }

  if (type) {
    // The kept lines take the colours asked for; when a shown result still holds them, a copy
    // does.
    const RgbQuad* table = DibColorTable(lines_.get());
    const auto holds = [&](int index, ColorRef c) {
      const RgbQuad& q = table[index];
      return q.rgbBlue == BlueOf(c) && q.rgbGreen == GreenOf(c) && q.rgbRed == RedOf(c);
    };
    if (!holds(kMainLineIndex, colors.mainLine) ||
        !holds(kBoundaryLineIndex, colors.boundaryLine) ||
        !holds(kBackgroundIndex, colors.background)) {
      UniqueDib own = lines_.use_count() > 1 ? CopyOf(lines_.get()) : nullptr;
      if (lines_.use_count() > 1 && !own) return RenderForPreview(sheet.get(), p);
      if (own) lines_ = ShareDib(std::move(own));
      SetClassColors(const_cast<std::uint8_t*>(lines_.get()), colors);
    }
    const ResultKey resultKey{type->depth, colors.mainLine, colors.boundaryLine, colors.background};
    if (type->depth == 8) {
      out.result = lines_;
    } else if (result_ && resultKey_ == resultKey) {
      out.result = result_;
    } else {
      const BitmapInfoHeader& h = DibHeader(lines_.get());
      UniqueDib converted =
          ready ? std::move(ready) : UniqueDib(CreateDib(h.biWidth, h.biHeight, type->depth));
      if (!converted) return RenderForPreview(sheet.get(), p);
      if (type->depth == 4)
        PackTo4Bit(lines_.get(), converted.get());
      else
        ExpandInBands(lines_.get(), converted.get());
      result_ = ShareDib(std::move(converted));
      resultKey_ = resultKey;
      out.result = result_;
    }
  }
  if (maskWanted) out.mask = mask_;
  return out;
}

}  // namespace fenrik
