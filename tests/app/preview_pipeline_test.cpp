// The preview's kept stages give what the whole chain gives on a fresh copy of the sheet, after
// every kind of change, in any order: a stage kept too long, or one redone from stale parts,
// shows here as a difference.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/preview_render.h"
#include "tests/app/preview_test_helpers.h"
#include "tools/sheet_synth.h"

namespace fenrik {
namespace {

// Draws the same sheet with the same settings twice, once through a PreviewPipeline that lives
// across calls and once through RenderForPreview, and expects equal pictures, masks and failures.
// The steps form a chain: each apply edits the one RenderParams left by the step before, so their
// order is part of the test, and moving or removing one changes the settings of those after it.
// Pictures handed out earlier are also held and compared, because a later call must leave them as
// they were.
struct Step {
  const char* change;
  std::function<void(RenderParams&)> apply;
};

// Each step changes the settings from the step before.
const std::vector<Step>& Steps() {
  // Some names describe the sum of the settings and not the single change. "both lines thinned"
  // switches on only the main line, since the test starts with the boundary line on; "no thinning"
  // switches off only the main line, the boundary having gone off earlier. Mask on black stays set
  // to the end, even after the mask is off.
  static const std::vector<Step> steps = {
      {"first showing", [](RenderParams&) {}},
      {"red threshold", [](RenderParams& p) { p.thresholdRed = 150; }},
      {"mask on", [](RenderParams& p) { p.makeMask = true; }},
      {"main line colour", [](RenderParams& p) { p.mainLineColor = 0x3040A0; }},
      {"full colour", [](RenderParams& p) { p.outputType = 6; }},
      {"background colour", [](RenderParams& p) { p.backgroundColor = 0xF0E0D0; }},
      {"both lines thinned", [](RenderParams& p) { p.thinMainLine = true; }},
      {"mask on black", [](RenderParams& p) { p.maskOnBlack = true; }},
      {"turned", [](RenderParams& p) { p.rotate = true; }},
      {"16 colours", [](RenderParams& p) { p.outputType = 4; }},
      {"boundary colour", [](RenderParams& p) { p.boundaryLineColor = 0x00FF00; }},
      {"main line only thinned", [](RenderParams& p) { p.thinBoundaryLine = false; }},
      {"mask off", [](RenderParams& p) { p.makeMask = false; }},
      {"256 colours", [](RenderParams& p) { p.outputType = 5; }},
      {"green threshold", [](RenderParams& p) { p.thresholdGreen = 120; }},
      {"no thinning", [](RenderParams& p) { p.thinMainLine = false; }},
      {"Orvia pair", [](RenderParams& p) { p.outputType = 0; }},
      {"no processing", [](RenderParams& p) { p.noProcessing = true; }},
      {"processing again", [](RenderParams& p) { p.noProcessing = false; }},
      {"upright", [](RenderParams& p) { p.rotate = false; }},
      {"main line colour back", [](RenderParams& p) { p.mainLineColor = 0; }},
  };
  return steps;
}

TEST(PreviewPipeline, EveryChangeGivesWhatTheWholeChainGives) {
  for (int bits : {24, 8}) {
    SheetOptions o;
    // An odd width gives padded rows at both depths: 257 pixels take 771 bytes padded to 772 at 24
    // bits, and 257 padded to 260 at 8 bits.
    o.width = 257;
    o.height = 193;
    o.bits = bits;
    o.seed = 5;
    UniqueDib made = SynthesizeSheet(o);
    ASSERT_TRUE(made);
    PaintSolidDisc(made.get(), 120, 90, 14);  // thick enough for many thinning passes
    // The sheet is handed over here, so the disc has to be painted before this line.
    const SharedDib sheet = ShareDib(std::move(made));
    // One pipeline per sheet depth, kept through all the steps; a new one for each step would have
    // no earlier stages to reuse and the test would prove nothing.
    PreviewPipeline pipeline;
    RenderParams p;
    p.outputType = 5;
    p.thinBoundaryLine = true;
    p.mainLineColor = 0x000000;
    p.boundaryLineColor = 0x0000FF;
    p.backgroundColor = 0xFFFFFF;
    std::vector<PreviewImages> held;  // results still shown while the next is made
    for (const Step& step : Steps()) {
      SCOPED_TRACE(std::string(bits == 24 ? "24-bit sheet, " : "8-bit sheet, ") + step.change);
      step.apply(p);
      const PreviewImages want = RenderForPreview(sheet.get(), p);
      const PreviewImages got = pipeline.Render(sheet, p);
      // Failures are compared too, so a setting that cannot be rendered has to fail the same way
      // on both paths.
      EXPECT_EQ(got.failure, want.failure);
      EXPECT_TRUE(SameDib(got.result.get(), want.result.get()));
      EXPECT_TRUE(SameDib(got.mask.get(), want.mask.get()));
      held.push_back(got);
      // The two newest results stay alive while the next is made, as when a window is still
      // showing them.
      if (held.size() > 2) held.erase(held.begin());
    }
    // What was handed out earlier is never changed afterwards.
    p.outputType = 5;
    const PreviewImages before = pipeline.Render(sheet, p);
    // A real copy of the bytes is needed: the picture is shared, so comparing it with itself later
    // would hide a change made in place.
    const std::vector<std::uint8_t> bytes(before.result.get(),
                                          before.result.get() + DibBlockSize(before.result.get()));
    // Only a colour changes, the case where repainting the kept picture in place would be
    // tempting.
    p.mainLineColor = 0x123456;
    pipeline.Render(sheet, p);
    EXPECT_EQ(std::vector<std::uint8_t>(before.result.get(),
                                        before.result.get() + DibBlockSize(before.result.get())),
              bytes);
  }
}

// A composite base is merged into a copy; another sheet starts afresh.
TEST(PreviewPipeline, ABaseOrAnotherSheetGivesWhatTheWholeChainGives) {
  SheetOptions o;
  o.width = 131;
  o.height = 97;
  const SharedDib first = ShareDib(SynthesizeSheet(o));
  // Same size but another seed, so kept stages cannot be matched to a sheet by its dimensions
  // alone.
  o.seed = 9;
  const SharedDib second = ShareDib(SynthesizeSheet(o));
  o.seed = 12;
  RenderParams p;
  p.outputType = 5;
  p.makeMask = true;
  PreviewPipeline pipeline;
  // Coming back to the first sheet checks that nothing kept from the second is used for it.
  for (const SharedDib& sheet : {first, second, first}) {
    const PreviewImages want = RenderForPreview(sheet.get(), p);
    const PreviewImages got = pipeline.Render(sheet, p);
    EXPECT_TRUE(SameDib(got.result.get(), want.result.get()));
    EXPECT_TRUE(SameDib(got.mask.get(), want.mask.get()));
  }
  // The base is made with the same width and height as the sheet, from a third seed. The pipeline
  // has just drawn this sheet without a base, so its kept stages are in place when the base
  // arrives.
  p.base = ShareDib(SynthesizeSheet(o));
  const std::vector<std::uint8_t> sheetBytes(first.get(), first.get() + DibBlockSize(first.get()));
  const PreviewImages want = RenderForPreview(first.get(), p);
  const PreviewImages got = pipeline.Render(first, p);
  EXPECT_TRUE(SameDib(got.result.get(), want.result.get()));
  EXPECT_TRUE(SameDib(got.mask.get(), want.mask.get()));
  // Merging the base must leave the shared sheet untouched, since later renders start from it.
  EXPECT_EQ(std::vector<std::uint8_t>(first.get(), first.get() + DibBlockSize(first.get())),
            sheetBytes);
}

}  // namespace
}  // namespace fenrik
