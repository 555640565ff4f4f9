// register_cut: one drawing laid on the glass 12 times, each a little shifted and turned as a
// sheet on a scanner is, then registered by its peg holes. Writes the overlay of the 12 sheets'
// lines before and after (BMP) and prints how well they agree.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "imaging/bmp_file.h"
#include "registration/register_sheet.h"
#include "tools/sheet_synth.h"

namespace {

using namespace fenrik;

constexpr int kSheets = 12;

// Which pixels are pencil: dark in every channel (the dark strip behind the holes too).
std::vector<std::uint8_t> Lines(const std::uint8_t* dib) {
  const int w = DibWidth(dib), h = DibHeight(dib), bits = DibDepth(dib);
  std::vector<std::uint8_t> out(static_cast<std::size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* row = DibPixels(dib) + (h - 1 - y) * DibStride(w, bits);
    for (int x = 0; x < w; ++x) {
      const std::uint8_t* p = row + 3 * x;
      out[static_cast<std::size_t>(y) * w + x] = p[0] < 140 && p[1] < 140 && p[2] < 140;
    }
  }
  return out;
}

// The overlay: white where no sheet has a line, black where all have, red shades between. Counts
// the pixels some sheet has a line on and those all have one on.
UniqueDib Overlay(const std::vector<std::vector<std::uint8_t>>& lines, int w, int h, long& some,
                  long& all) {
  UniqueDib out(CreateDib(w, h, 24));
  some = all = 0;
  for (int y = 0; y < h; ++y) {
    std::uint8_t* row = DibPixels(out.get()) + (h - 1 - y) * DibStride(w, 24);
    for (int x = 0; x < w; ++x) {
      int n = 0;
      for (const auto& l : lines) n += l[static_cast<std::size_t>(y) * w + x];
      std::uint8_t* p = row + 3 * x;
      some += n > 0;
      all += n == kSheets;
      if (n == 0) {
        p[0] = p[1] = p[2] = 255;
      } else if (n == kSheets) {
        p[0] = p[1] = p[2] = 0;
      } else {
        const int t = 230 - 200 * n / kSheets;  // fewer sheets: paler red
        p[0] = p[1] = static_cast<std::uint8_t>(t);
        p[2] = 255;
      }
    }
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: register_cut OUT_FOLDER (writes before.bmp and after.bmp)\n");
    return 2;
  }
  const std::string folder = argv[1];
  const double dpi = 150, ppm = dpi / 25.4;
  // A landscape A4 sheet: the acme holes need more than A4's short side.
  SheetOptions o{static_cast<int>(std::lround(297 * ppm)), static_cast<int>(std::lround(210 * ppm)),
                 24, 2026};
  o.bareBorder = static_cast<int>(25 * ppm);
  const UniqueDib paper = SynthesizeSheet(o);
  const HoleLayout acme = *ParseHoleLayout("acme");
  GlassOptions glass;
  glass.pixelsPerMm = ppm;
  RegisterParams params;
  params.enabled = true;
  params.layout = acme;
  std::uint64_t s = 12345;
  auto unit = [&s] {
    std::uint64_t z = (s += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return static_cast<double>((z ^ (z >> 31)) >> 11) / 9007199254740992.0;
  };
  std::vector<std::vector<std::uint8_t>> before, after;
  for (int i = 0; i < kSheets; ++i) {
    const GlassPlacement at{(unit() * 10 - 5) * ppm, (unit() * 10 - 5) * ppm, unit() * 3 - 1.5};
    UniqueDib sheet = PlaceOnGlass(paper.get(), acme, glass, at);
    before.push_back(Lines(sheet.get()));
    const Registration r = RegisterSheet(params, sheet);
    std::printf("sheet %2d: placed %+6.2f, %+6.2f mm, %+5.2f deg; %s", i + 1, at.shiftX / ppm,
                at.shiftY / ppm, at.angle, r.moved ? "" : r.failure.c_str());
    if (r.moved)
      std::printf("moved %+6.2f, %+6.2f mm, its turn of %+5.2f deg taken out, fit %.3f px RMS",
                  r.shiftX / ppm, r.shiftY / ppm, r.angle * 180 / 3.14159265358979,
                  r.search.rmsError);
    std::printf("\n");
    after.push_back(Lines(sheet.get()));
  }
  long some = 0, all = 0;
  const UniqueDib b = Overlay(before, o.width, o.height, some, all);
  std::printf("before: %ld pixels with a line on some sheet, %ld (%.1f %%) on all 12\n", some, all,
              100.0 * all / some);
  const UniqueDib a = Overlay(after, o.width, o.height, some, all);
  std::printf("after:  %ld pixels with a line on some sheet, %ld (%.1f %%) on all 12\n", some, all,
              100.0 * all / some);
  if (!WriteBmpFile(b.get(), folder + "/before.bmp").ok() ||
      !WriteBmpFile(a.get(), folder + "/after.bmp").ok()) {
    std::fprintf(stderr, "register_cut: cannot write into %s\n", folder.c_str());
    return 1;
  }
  return 0;
}
