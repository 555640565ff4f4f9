#include "app/preview_render.h"

#include <cstring>
#include <string>

#include "common/text.h"
#include "imaging/convert.h"
#include "imaging/imaging_service.h"
#include "lineart/classify.h"
#include "lineart/clean.h"
#include "lineart/line_mask.h"
#include "lineart/thin.h"

namespace fenrik {
namespace {

UniqueDib CopyDib(const std::uint8_t* dib) {
  const std::size_t n = DibBlockSize(dib);
  UniqueDib copy(AllocateDibBlock(n));
  if (copy) std::memcpy(copy.get(), dib, n);
  return copy;
}

RenderedSheet Failed(std::string text) {
  RenderedSheet r;
  r.failure = std::move(text);
  return r;
}

RenderedSheet OutOfMemory(const ProcessJob& p) {
  return Failed(FillText(kOutOfMemoryText, {p.outputPath}));
}

// The grey mask of the job's sheet, as MakeLineMask builds it before saving.
UniqueDib LineMask(const std::uint8_t* sheet, const ProcessJob& p) {
  const BitmapInfoHeader& h = DibHeader(sheet);
  const int w = h.biWidth, ht = h.biHeight, depth = h.biBitCount;
  const bool turned = p.rotate == 1;
  UniqueDib mask(turned ? CreateDib(ht, w, 8) : CreateDib(w, ht, 8));
  if (!mask) return mask;
  RgbQuad* ramp = DibColorTable(mask.get());
  for (int i = 0; i < 256; ++i) {
    const auto v = static_cast<std::uint8_t>(i);
    ramp[i] = RgbQuad{v, v, v, 0};
  }
  const int black = p.maskOnBlack == 1 ? 1 : 0;
  const Thresholds t{p.thresholdBlue, p.thresholdGreen, p.thresholdRed};
  const std::uint8_t ground = black ? 0 : 255;
  const auto tone = [&](std::uint8_t b, std::uint8_t g, std::uint8_t r) -> std::uint8_t {
    if (!IsDark(b, g, r, t)) return ground;
    const int v = MaskGreyLevel(b, g, r);
    return static_cast<std::uint8_t>(black ? 255 - v : v);
  };
  const RgbQuad* table = DibColorTable(sheet);
  const std::size_t entries = DibColorCount(sheet);
  const std::uint8_t* in = DibPixels(sheet);
  const std::size_t stride = DibStride(w, depth);
  std::uint8_t* out = DibPixels(mask.get());
  const std::size_t outStride = DibStride(DibHeader(mask.get()).biWidth, 8);
  for (int y = 0; y < ht; ++y) {
    const std::uint8_t* row = in + y * stride;
    for (int x = 0; x < w; ++x) {
      std::uint8_t v;
      if (depth == 24) {
        v = tone(row[3 * x], row[3 * x + 1], row[3 * x + 2]);
      } else {
        const std::uint8_t k = row[x];
        v = k < entries ? tone(table[k].rgbBlue, table[k].rgbGreen, table[k].rgbRed)
                        : tone(0, 0, 0);
      }
      if (turned)
        out[x * outStride + (ht - 1 - y)] = v;
      else
        out[y * outStride + x] = v;
    }
  }
  RemoveMaskSpecks(mask.get(), black);
  return mask;
}

}  // namespace

bool PreviewTurned(const ProcessJob& p) { return p.rotate == 1 && p.noProcessing != 1; }

RenderedSheet RenderForPreview(const std::uint8_t* sheet, const ProcessJob& p) {
  if (!sheet) return {};
  const int depth = TWAIN_DibDepth(sheet);
  UniqueDib merged;
  if (p.base) {
    const std::uint8_t* base = p.base.get();
    const int bw = TWAIN_DibWidth(base), bh = TWAIN_DibHeight(base);
    const int sw = TWAIN_DibWidth(sheet), sh = TWAIN_DibHeight(sheet);
    if (bw != sw || bh != sh)
      return Failed(FillText(kSizeMismatchText, {std::to_string(bw), std::to_string(bh),
                                                 std::to_string(sw), std::to_string(sh)}));
    if (depth == 8) {
      merged.reset(CreateDib(sw, sh, 24));
      if (!merged) return OutOfMemory(p);
      ExpandTo24Bit(sheet, merged.get());
    } else if (depth == 24) {
      merged = CopyDib(sheet);
      if (!merged) return OutOfMemory(p);
    } else {
      return Failed(kCompositeDepthText);
    }
    MergeComposite(base, merged.get());
    sheet = merged.get();
  }

  RenderedSheet r;
  if (p.noProcessing == 1) {
    if (!merged) merged = CopyDib(sheet);
    if (!merged) return OutOfMemory(p);
    r.result = ShareDib(std::move(merged));
    return r;
  }

  UniqueDib classified =
      ClassifySheet(sheet, Thresholds{p.thresholdBlue, p.thresholdGreen, p.thresholdRed},
                    LineColors{p.mainLineColor, p.boundaryLineColor, p.backgroundColor}, p.rotate);
  if (!classified) {
    if (depth == 8 || depth == 24) return OutOfMemory(p);
    return Failed(FillText(kClassifyDepthText, {p.outputPath, std::to_string(depth)}));
  }
  if (p.thinBoundaryLine == 1) ThinLine(classified.get(), kBoundaryLineIndex, kBackgroundIndex);
  if (p.thinMainLine == 1) ThinLine(classified.get(), kMainLineIndex, kBackgroundIndex);
  CleanStrayPixels(classified.get(), kBoundaryLineIndex, kBackgroundIndex, kMainLineIndex);

  int bits = 0;
  switch (p.outputType) {
    case kBmp256:
    case kPng256:
      bits = 8;
      break;
    case kOrviaPair:
    case kBmp16:
    case kPng16:
      bits = 4;
      break;
    case kBmpFull:
    case kPngFull:
      bits = 24;
      break;
    default:
      break;
  }
  if (bits == 8) {
    r.result = ShareDib(std::move(classified));
  } else if (bits != 0) {
    UniqueDib converted(
        CreateDib(TWAIN_DibWidth(classified.get()), TWAIN_DibHeight(classified.get()), bits));
    if (!converted) return OutOfMemory(p);
    if (bits == 4)
      PackTo4Bit(classified.get(), converted.get());
    else
      ExpandTo24Bit(classified.get(), converted.get());
    classified.reset();
    r.result = ShareDib(std::move(converted));
  }
  if (p.makeMask == 1 || p.outputType == kOrviaPair) {
    UniqueDib mask = LineMask(sheet, p);
    if (!mask) return OutOfMemory(p);
    r.mask = ShareDib(std::move(mask));
  }
  return r;
}

}  // namespace fenrik
