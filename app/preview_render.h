#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "imaging/dib.h"
#include "lineart/render_sheet.h"

namespace fenrik {

// What a run would write for one sheet, kept for showing.
struct PreviewImages {
  SharedDib result;     // the output image in the output type's depth; the sheet for no processing
  SharedDib mask;       // the grey line mask, or null when the run writes none
  std::string failure;  // why the result (or the mask) is missing, in the run's own words
  Registration registration;  // the peg holes found and the move made, when registration is on
};

// The settings of one computation, as the dialog fills a job's record. Shared and never changed,
// so a computation reads nothing that changes under it.
using PreviewParams = std::shared_ptr<const RenderParams>;

// Turns a sheet (only read) into what the job would write with those settings.
using PreviewRenderer =
    std::function<PreviewImages(const SharedDib& sheet, const RenderParams& params)>;

// The job's own chain (RenderSheet) on a copy of the sheet, which the chain takes as its own.
PreviewImages RenderForPreview(const std::uint8_t* sheet, const RenderParams& params);

// The job's chain for one sheet at a time, kept stage by stage so that a change of settings
// redoes only what it touches: the lines (classification, thinning, cleanup) for a threshold, the
// turn or a thinning option; the result alone, from the kept lines, for the colours or the output
// type; the mask alone for its own options. The sheet is borrowed, not copied (a composite base,
// which the merge writes into, takes the copying chain); the mask, and the block a new result is
// widened into, are made on a thread of its own beside the lines, whose classification, thinnings
// and cleanup take several threads each. Gives what RenderForPreview gives, byte for byte. One
// thread at a time.
class PreviewPipeline {
 public:
  PreviewImages Render(const SharedDib& sheet, const RenderParams& params);

 private:
  struct LinesKey {
    std::uint8_t blue, green, red;
    bool rotate, thinBoundary, thinMain;
    bool operator==(const LinesKey&) const = default;
  };
  struct ResultKey {
    int bits;
    ColorRef main, boundary, background;
    bool operator==(const ResultKey&) const = default;
  };
  struct MaskKey {
    std::uint8_t blue, green, red;
    bool rotate, onBlack;
    bool operator==(const MaskKey&) const = default;
  };

  SharedDib sheet_;
  LinesKey linesKey_{};
  SharedDib lines_;  // the cleaned 8-bit lines, colours as last set; handed out as the 8-bit result
  ResultKey resultKey_{};
  SharedDib result_;  // the 4- or 24-bit result made from lines_
  MaskKey maskKey_{};
  SharedDib mask_;
};

// True when the result is turned against the sheet (rotate on and the sheet processed).
bool PreviewTurned(const RenderParams& params);

}  // namespace fenrik
