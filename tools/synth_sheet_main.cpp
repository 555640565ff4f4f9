// synth_sheet: writes a synthetic pencil sheet as a BMP file.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "imaging/bmp_file.h"
#include "tools/sheet_synth.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: synth_sheet OUT.bmp [--width N] [--height N] [--dpi 150|300|600 (A4)]\n"
               "                   [--bits 24|8] [--seed N] [--disc RADIUS]\n");
  return 2;
}

bool ParseInt(const char* text, long long lo, long long hi, long long& out) {
  char* end = nullptr;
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
  for (int i = 2; i < argc; ++i) {
    if (i + 1 >= argc) return Usage();
    const std::string opt = argv[i];
    const char* value = argv[++i];
    long long v = 0;
    bool ok = false;
    if (opt == "--width" || opt == "--height") {
      ok = ParseInt(value, 1, 1 << 18, v);
      (opt == "--width" ? o.width : o.height) = static_cast<int>(v);
    } else if (opt == "--dpi") {
      ok = ParseInt(value, 10, 2400, v);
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
    } else {
      return Usage();
    }
    if (!ok) {
      std::fprintf(stderr, "synth_sheet: bad value for %s: %s\n", opt.c_str(), value);
      return 2;
    }
  }
  fenrik::UniqueDib sheet = fenrik::SynthesizeSheet(o);
  if (!sheet) {
    std::fprintf(stderr, "synth_sheet: cannot make a %dx%d sheet of %d bits\n", o.width, o.height,
                 o.bits);
    return 1;
  }
  if (disc > 0) fenrik::PaintSolidDisc(sheet.get(), o.width / 2, o.height / 2, int(disc));
  const fenrik::Result written = fenrik::WriteBmpFile(sheet.get(), argv[1]);
  if (!written.ok()) {
    std::fprintf(stderr, "synth_sheet: %s: %s\n", argv[1], written.reason.c_str());
    return 1;
  }
  return 0;
}
