// synth_sheet: writes a synthetic pencil sheet as a BMP file.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "imaging/bmp_file.h"
#include "tools/sheet_synth.h"

namespace {

// Returns the exit code for a bad command line, so that main can return the call itself. Failures
// while making or writing the sheet exit with 1 instead.
int Usage() {
  std::fprintf(stderr,
               "usage: synth_sheet OUT.bmp [--width N] [--height N] [--dpi 150|300|600 (A4)]\n"
               "                   [--bits 24|8] [--seed N] [--disc RADIUS]\n"
               "                   [--punch LAYOUT [--edge top|bottom|left|right]\n"
               "                    [--place DX,DY,DEGREES] (mm, mm, anticlockwise) [--light]]\n"
               "  --punch punches the layout's holes (a dark strip behind them, or a white lid\n"
               "  with --light) and lays the sheet on the glass as placed; the resolution is\n"
               "  stored in the file (--dpi, default 300)\n");
  return 2;
}

// Accepts a decimal number only if it fills the text to its end and lies within lo to hi; "12x"
// and "" both fail. out is left alone on failure.
bool ParseInt(const char* text, long long lo, long long hi, long long& out) {
  char* end = nullptr;
  // strtoll sets errno on overflow but does not clear it on success, so an old value would look
  // like a failure.
  errno = 0;
  const long long v = std::strtoll(text, &end, 10);
  if (errno || end == text || *end || v < lo || v > hi) return false;
  out = v;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argv[1][0] == '-') return Usage();
  fenrik::SheetOptions o;
  long long disc = 0;
  long long dpi = 300;
  std::optional<fenrik::HoleLayout> punch;
  fenrik::GlassOptions glass;
  double place[3] = {0, 0, 0};
  for (int i = 2; i < argc; ++i) {
    // The one option without a value, so it is handled before the check that another argument
    // follows.
    if (std::string(argv[i]) == "--light") {
      glass.darkStrip = false;
      continue;
    }
    if (i + 1 >= argc) return Usage();
    const std::string opt = argv[i];
    const char* value = argv[++i];
    long long v = 0;
    bool ok = false;
    if (opt == "--width" || opt == "--height") {
      // A failed parse stores 0 here, but the check of ok after the chain returns before the size
      // is used.
      ok = ParseInt(value, 1, 1 << 18, v);
      (opt == "--width" ? o.width : o.height) = static_cast<int>(v);
    } else if (opt == "--dpi") {
      ok = ParseInt(value, 10, 2400, v);
      dpi = v;
      // Options act in the order given: a later --width or --height overrides the A4 size, and a
      // later --dpi replaces both.
      const fenrik::SheetOptions a4 = fenrik::A4Sheet(static_cast<int>(v));
      o.width = a4.width;
      o.height = a4.height;
    } else if (opt == "--bits") {
      ok = ParseInt(value, 8, 24, v) && (v == 8 || v == 24);
      o.bits = static_cast<int>(v);
    } else if (opt == "--seed") {
      ok = ParseInt(value, 0, 1LL << 62, v);
      o.seed = static_cast<std::uint64_t>(v);
    } else if (opt == "--disc") {
      ok = ParseInt(value, 0, 1 << 16, disc);
    } else if (opt == "--punch") {
      std::string why;
      // On failure the layout's own reason is printed first, then the general message below.
      punch = fenrik::ParseHoleLayout(value, &why);
      ok = punch.has_value();
      if (!ok) std::fprintf(stderr, "synth_sheet: %s\n", why.c_str());
    } else if (opt == "--edge") {
      const std::string e = value;
      ok = e == "top" || e == "bottom" || e == "left" || e == "right";
      glass.edge = e == "top"      ? fenrik::PunchEdge::kTop
                   : e == "bottom" ? fenrik::PunchEdge::kBottom
                   : e == "left"   ? fenrik::PunchEdge::kLeft
                                   : fenrik::PunchEdge::kRight;
    } else if (opt == "--place") {
      char* end = nullptr;
      const char* p = value;
      ok = true;
      // The first two numbers must be followed by a comma and the third by the end of the text, as
      // in "1.5,-2,0.3". Infinities and NaN are refused.
      for (int k = 0; k < 3 && ok; ++k) {
        place[k] = std::strtod(p, &end);
        ok = end != p && std::isfinite(place[k]) && *end == (k < 2 ? ',' : '\0');
        p = end + 1;
      }
    } else {
      return Usage();
    }
    if (!ok) {
      std::fprintf(stderr, "synth_sheet: bad value for %s: %s\n", opt.c_str(), value);
      return 2;
    }
  }
  // Nothing is drawn over the peg strip of a punched sheet.
  if (punch) o.bareBorder = static_cast<int>(std::lround(25 * static_cast<double>(dpi) / 25.4));
  fenrik::UniqueDib sheet = fenrik::SynthesizeSheet(o);
  if (!sheet) {
    std::fprintf(stderr, "synth_sheet: cannot make a %dx%d sheet of %d bits\n", o.width, o.height,
                 o.bits);
    return 1;
  }
  // Painted after the sheet is finished, so a large disc can reach into the bare border.
  if (disc > 0) fenrik::PaintSolidDisc(sheet.get(), o.width / 2, o.height / 2, int(disc));
  if (punch) {
    if (o.bits != 24) {
      // Punched from the 24-bit drawing, then brought down to 8 bits.
      fenrik::SheetOptions full = o;
      // PlaceOnGlass takes 24-bit paper only. The seed and size are unchanged, so the same drawing
      // comes out again, and the disc has to be repeated on the new sheet.
      full.bits = 24;
      sheet = fenrik::SynthesizeSheet(full);
      if (disc > 0) fenrik::PaintSolidDisc(sheet.get(), o.width / 2, o.height / 2, int(disc));
    }
    glass.pixelsPerMm = static_cast<double>(dpi) / 25.4;
    // Shifts turn from millimetres into pixels, while the angle stays in degrees. At 300 dpi 2 mm
    // is 23.62 pixels, not a whole number, so such a sheet is interpolated.
    const fenrik::GlassPlacement at{place[0] * glass.pixelsPerMm, place[1] * glass.pixelsPerMm,
                                    place[2]};
    // The old sheet is read during the call and released only when the result is assigned.
    sheet = fenrik::PlaceOnGlass(sheet.get(), *punch, glass, at, o.bits);
    if (!sheet) {
      std::fprintf(stderr, "synth_sheet: cannot place the sheet\n");
      return 1;
    }
  }
  const fenrik::Result written = fenrik::WriteBmpFile(sheet.get(), argv[1]);
  if (!written.ok()) {
    std::fprintf(stderr, "synth_sheet: %s: %s\n", argv[1], written.reason.c_str());
    return 1;
  }
  return 0;
}
