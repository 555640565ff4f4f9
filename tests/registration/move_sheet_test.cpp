#include "registration/move_sheet.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

namespace fenrik {
namespace {

// Pixel (x, y) as seen on screen, 24 bits: blue first.
const std::uint8_t* At24(const std::uint8_t* dib, int x, int y) {
  return DibPixels(dib) + (DibHeight(dib) - 1 - y) * DibStride(DibWidth(dib), 24) + 3 * x;
}
std::uint8_t At8(const std::uint8_t* dib, int x, int y) {
  return DibPixels(dib)[(DibHeight(dib) - 1 - y) * DibStride(DibWidth(dib), 8) + x];
}

// A 24-bit sheet whose pixel (x, y) on screen is (x, y, 7).
UniqueDib Ramp24(int w, int h) {
  UniqueDib d(CreateDib(w, h, 24));
  std::memset(DibPixels(d.get()), 0, DibHeader(d.get()).biSizeImage);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = const_cast<std::uint8_t*>(At24(d.get(), x, y));
      p[0] = static_cast<std::uint8_t>(x), p[1] = static_cast<std::uint8_t>(y), p[2] = 7;
    }
  DibHeader(d.get()).biXPelsPerMeter = DibHeader(d.get()).biYPelsPerMeter = 11811;
  return d;
}

TEST(ShiftSheet, CopiesPixelsAndFillsWithPaperWhite) {
  struct Case {
    int dx, dy;
  };
  for (const Case c : {Case{0, 0}, Case{3, -2}, Case{-4, 5}, Case{20, 0}, Case{0, -20}}) {
    SCOPED_TRACE(::testing::Message() << c.dx << "," << c.dy);
    const UniqueDib out = Ramp24(9, 6);
    ShiftSheet(out.get(), c.dx, c.dy);
    EXPECT_EQ(DibHeader(out.get()).biXPelsPerMeter, 11811);
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 9; ++x) {
        const int sx = x - c.dx, sy = y - c.dy;
        const std::uint8_t* p = At24(out.get(), x, y);
        if (sx < 0 || sy < 0 || sx >= 9 || sy >= 6) {
          EXPECT_EQ(p[0] + p[1] + p[2], 3 * 255) << x << "," << y;
        } else {
          EXPECT_EQ(p[0], sx);
          EXPECT_EQ(p[1], sy);
        }
      }
    // The row padding is zero, so equal sheets give equal files.
    EXPECT_EQ(DibPixels(out.get())[27], 0);
  }
}

TEST(ShiftSheet, InBandsEachPixelComesFromWhereItWas) {
  // Tall enough to go in bands on threads, each reading rows its neighbours write over.
  struct Case {
    int dx, dy;
  };
  for (const Case c : {Case{0, 0}, Case{5, 0}, Case{-3, 1}, Case{2, -37}, Case{-7, 120}}) {
    SCOPED_TRACE(::testing::Message() << c.dx << "," << c.dy);
    UniqueDib sheet(CreateDib(61, 1000, 24));
    std::uint8_t* p = DibPixels(sheet.get());
    const std::size_t size = DibHeader(sheet.get()).biSizeImage;
    for (std::size_t i = 0; i < size; ++i)
      p[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 13);
    UniqueDib before(AllocateDibBlock(DibBlockSize(sheet.get())));
    std::memcpy(before.get(), sheet.get(), DibBlockSize(sheet.get()));
    ShiftSheet(sheet.get(), c.dx, c.dy, 4);
    int wrong = 0;
    for (int y = 0; y < 1000; ++y)
      for (int x = 0; x < 61; ++x) {
        const int sx = x - c.dx, sy = y - c.dy;
        const bool outside = sx < 0 || sy < 0 || sx >= 61 || sy >= 1000;
        for (int k = 0; k < 3; ++k) {
          const int want = outside ? 255 : At24(before.get(), sx, sy)[k];
          if (At24(sheet.get(), x, y)[k] != want) ++wrong;
        }
      }
    EXPECT_EQ(wrong, 0);
  }
}

TEST(ShiftSheet, OnOneThreadEachByteComesFromWhereItWasInEitherRowOrder) {
  // Rows stored top down or bottom up, each with a byte of padding that must come out zero.
  struct Case {
    int dx, dy;
  };
  for (const bool topDown : {false, true})
    for (const Case c : {Case{0, 0}, Case{5, 0}, Case{-3, 1}, Case{2, -37}, Case{-7, 120},
                         Case{60, 3}, Case{-2, -299}, Case{61, 0}, Case{0, 300}}) {
      SCOPED_TRACE(::testing::Message() << topDown << ": " << c.dx << "," << c.dy);
      constexpr int kW = 61, kH = 300;
      UniqueDib sheet(CreateDib(kW, kH, 24));
      if (topDown) DibHeader(sheet.get()).biHeight = -kH;
      std::uint8_t* p = DibPixels(sheet.get());
      const std::size_t stride = DibStride(kW, 24), size = stride * kH;
      for (std::size_t i = 0; i < size; ++i)
        p[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 13);
      const std::vector<std::uint8_t> before(p, p + size);
      ShiftSheet(sheet.get(), c.dx, c.dy, 1);
      auto row = [&](int y) { return static_cast<std::size_t>(topDown ? y : kH - 1 - y) * stride; };
      int wrong = 0;
      for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
          const int sx = x - c.dx, sy = y - c.dy;
          const bool outside = sx < 0 || sy < 0 || sx >= kW || sy >= kH;
          for (int k = 0; k < 3; ++k) {
            const int want = outside ? 255 : before[row(sy) + 3 * sx + k];
            if (p[row(y) + 3 * x + k] != want) ++wrong;
          }
        }
        if (p[row(y) + 3 * kW] != 0) ++wrong;
      }
      EXPECT_EQ(wrong, 0);
    }
}

TEST(ShiftSheet, EightBitSheetKeepsItsPaletteAndFillsWithItsLightestEntry) {
  UniqueDib in(CreateDib(5, 3, 8));
  RgbQuad* t = DibColorTable(in.get());
  for (int i = 0; i < 256; ++i) t[i] = RgbQuad{static_cast<std::uint8_t>(i / 2), 0, 0, 0};
  t[77] = RgbQuad{250, 251, 252, 0};
  for (int i = 0; i < 8 * 3; ++i) DibPixels(in.get())[i] = static_cast<std::uint8_t>(i);
  UniqueDib out(AllocateDibBlock(DibBlockSize(in.get())));
  std::memcpy(out.get(), in.get(), DibBlockSize(in.get()));
  ShiftSheet(out.get(), 1, 1);
  ASSERT_EQ(DibDepth(out.get()), 8);
  EXPECT_EQ(std::memcmp(DibColorTable(out.get()), t, 1024), 0);
  EXPECT_EQ(At8(out.get(), 0, 0), 77);
  EXPECT_EQ(At8(out.get(), 4, 0), 77);
  EXPECT_EQ(At8(out.get(), 3, 2), At8(in.get(), 2, 1));
}

TEST(TurnSheet, SamplesLinearlyAndPlacesExactly) {
  const UniqueDib in = Ramp24(40, 30);
  // No turn and a whole-pixel move: the same pixels as the shift.
  const UniqueDib same = TurnSheet(in.get(), {10.5, 10.5}, {13.5, 8.5}, 0);
  const UniqueDib shifted = Ramp24(40, 30);
  ShiftSheet(shifted.get(), 3, -2);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x)
      for (int k = 0; k < 3; ++k)
        ASSERT_EQ(At24(same.get(), x, y)[k], At24(shifted.get(), x, y)[k]) << x << "," << y;
  // Half a pixel: the mean of two neighbours.
  const UniqueDib half = TurnSheet(in.get(), {10, 10.5}, {10.5, 10.5}, 0);
  EXPECT_EQ(At24(half.get(), 10, 10)[0], 10);  // (9.5 → 9 and 10 → 9.5), rounded half up: 10
  EXPECT_EQ(At24(half.get(), 20, 10)[0], 20);
  EXPECT_EQ(At24(half.get(), 20, 10)[1], 10);
  // A sheet lying a quarter turn anticlockwise is turned back: what lies left of the centre in it
  // comes above the centre.
  const UniqueDib turned = TurnSheet(in.get(), {20.5, 15.5}, {20.5, 15.5}, 3.14159265358979 / 2);
  const std::uint8_t* p = At24(turned.get(), 20, 10);  // 5 above the centre
  EXPECT_EQ(p[0], 15);
  EXPECT_EQ(p[1], 15);
}

// The stated filter worked out pixel by pixel: three shears (rows by tan(a/2), columns by
// -sin(a), rows by tan(a/2)), each a blend of the two nearest pixels with the fraction rounded to
// 1/256, white beyond the sheet.
struct ShearReference {
  const std::uint8_t* in;
  int w, h;
  SheetPoint from, to;
  double t, s;
  static void Split(double d, int& whole, int& frac) {
    whole = static_cast<int>(std::floor(d));
    frac = static_cast<int>(std::lround((d - std::floor(d)) * 256));
    if (frac == 256) ++whole, frac = 0;
  }
  static int Mix(int a, int b, int f) { return (a * (256 - f) + b * f + 128) >> 8; }
  int In(int x, int y, int k) const {
    return x < 0 || y < 0 || x >= w || y >= h ? 255 : At24(in, x, y)[k];
  }
  int L(int x, int y, int k) const {
    if (y < 0 || y >= h) return 255;
    int q, f;
    Split(t * (y + 0.5 - from.y), q, f);
    return Mix(In(x + q, y, k), In(x + q + 1, y, k), f);
  }
  int K(int x, int y, int k) const {
    int q, f;
    Split(-s * (x + 0.5 - from.x) + (from.y - to.y), q, f);
    return Mix(L(x, y + q, k), L(x, y + q + 1, k), f);
  }
  int Out(int x, int y, int k) const {
    int q, f;
    Split((from.x - to.x) + t * (y + 0.5 - to.y), q, f);
    return Mix(K(x + q, y, k), K(x + q + 1, y, k), f);
  }
};

TEST(TurnSheet, EveryPixelIsTheThreeShearsBlend) {
  struct Case {
    int w, h;
    SheetPoint from, to;
    double angle;
  };
  // Widths off any vector length; turns both ways, moves every way, one that reaches past the
  // sheet.
  const Case cases[] = {
      {61, 47, {30, 20}, {30, 20}, 0.02},
      {67, 53, {30, 20}, {34.3, 41.7}, -0.03},
      {83, 40, {10, 5}, {50.2, 35.9}, 0.05},
      {37, 70, {18, 60}, {18.5, 3.25}, -0.015},
      {129, 31, {64, 15}, {64, 15}, 0.2},
      // Tall enough to go in bands on threads.
      {150, 1200, {70, 600}, {73.5, 590.25}, 0.012},
      {150, 1200, {70, 600}, {70, 611}, -0.01},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << ", " << c.angle);
    UniqueDib sheet(CreateDib(c.w, c.h, 24));
    std::uint8_t* p = DibPixels(sheet.get());
    for (std::size_t i = 0; i < DibHeader(sheet.get()).biSizeImage; ++i)
      p[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 13);
    // Some rows and columns all paper, as most of a drawing is.
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x)
        if (y % 7 < 3 || x % 11 < 4) std::memset(p + y * DibStride(c.w, 24) + 3 * x, 255, 3);
    const UniqueDib out = TurnSheet(sheet.get(), c.from, c.to, c.angle, 4);
    const ShearReference ref{sheet.get(),      c.w, c.h, c.from, c.to, std::tan(c.angle / 2),
                             std::sin(c.angle)};
    int wrong = 0;
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x)
        for (int k = 0; k < 3; ++k)
          if (At24(out.get(), x, y)[k] != ref.Out(x, y, k) && ++wrong < 5)
            ADD_FAILURE() << x << "," << y << "[" << k << "]: " << int(At24(out.get(), x, y)[k])
                          << ", not " << ref.Out(x, y, k);
    EXPECT_EQ(wrong, 0);
  }
}

TEST(TurnSheet, EightBitSheetComesOutInItsColours) {
  UniqueDib in(CreateDib(6, 4, 8));
  RgbQuad* t = DibColorTable(in.get());
  t[3] = RgbQuad{10, 20, 30, 0};
  std::memset(DibPixels(in.get()), 3, DibHeader(in.get()).biSizeImage);
  const UniqueDib out = TurnSheet(in.get(), {3, 2}, {3, 2}, 0.01);
  ASSERT_EQ(DibDepth(out.get()), 24);
  const std::uint8_t* p = At24(out.get(), 3, 2);
  EXPECT_EQ(p[0], 10);
  EXPECT_EQ(p[1], 20);
  EXPECT_EQ(p[2], 30);
}

}  // namespace
}  // namespace fenrik

namespace fenrik {
namespace {

TEST(TurnSheet, InPlaceGivesTheSameSheetWhicheverWayItMoves) {
  // A sheet of pixels that differ, moved up, down, sideways and turned either way: turned into
  // itself it comes out as turned into a new image, although its own rows are written over.
  struct Case {
    SheetPoint from, to;
    double angle;
  };
  const Case cases[] = {
      {{30, 20}, {30, 20}, 0.02},
      {{30, 20}, {34, 41}, -0.03},
      {{30, 20}, {25, 2}, 0.026},
      {{30, 40}, {31, 11}, -0.02},
      {{10, 5}, {50, 35}, 0.05},
      {{30, 20}, {30, 20}, 1.2},
      // Tall: in bands on threads, each reading rows its neighbours write over.
      {{30, 500}, {30, 530}, 0.02},
      {{30, 500}, {34, 460}, -0.03},
      {{30, 500}, {25, 502}, 0.026},
      {{30, 500}, {31, 500}, -0.002},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.from.y - c.to.y << " rows, " << c.angle);
    const int height = c.from.y < 100 ? 47 : 1000;
    UniqueDib sheet(CreateDib(61, height, 24));
    std::uint8_t* p = DibPixels(sheet.get());
    for (std::size_t i = 0; i < DibHeader(sheet.get()).biSizeImage; ++i)
      p[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 13);
    const UniqueDib copy = TurnSheet(sheet.get(), c.from, c.to, c.angle);
    TurnSheetInPlace(sheet.get(), c.from, c.to, c.angle, 4);
    EXPECT_EQ(std::memcmp(DibPixels(sheet.get()), DibPixels(copy.get()),
                          DibHeader(sheet.get()).biSizeImage),
              0);
  }
}

}  // namespace
}  // namespace fenrik

namespace fenrik {
namespace {

// From here on this process may start no thread (a root process first becomes nobody, since
// root is not held to the limit). Exits 3 if a thread can still be had.
void NoMoreThreads() {
  if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) std::_Exit(4);
  const rlimit none{0, 0};
  if (::setrlimit(RLIMIT_NPROC, &none) != 0) std::_Exit(4);
  try {
    std::thread([] {}).join();
    std::_Exit(3);
  } catch (const std::system_error&) {
  }
}

UniqueDib Noise(int w, int h) {
  UniqueDib d(CreateDib(w, h, 24));
  std::uint8_t* p = DibPixels(d.get());
  for (std::size_t i = 0; i < DibHeader(d.get()).biSizeImage; ++i)
    p[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 13);
  return d;
}

UniqueDib CopyOf(const std::uint8_t* dib) {
  UniqueDib c(AllocateDibBlock(DibBlockSize(dib)));
  std::memcpy(c.get(), dib, DibBlockSize(dib));
  return c;
}

bool SamePixels(const std::uint8_t* a, const std::uint8_t* b) {
  return std::memcmp(DibPixels(a), DibPixels(b), DibHeader(a).biSizeImage) == 0;
}

TEST(MoveSheetDeathTest, WithoutThreadsTheCallingThreadMovesEveryBand) {
  // Tall enough for bands on four threads; when no thread can be had the moves still give the
  // pixels of one thread, and the process lives.
  const UniqueDib sheet = Noise(61, 1000);
  const UniqueDib shifted = CopyOf(sheet.get());
  ShiftSheet(shifted.get(), -3, 17, 1);
  const UniqueDib turned = TurnSheet(sheet.get(), {30, 500}, {34, 460}, -0.03, 1);
  EXPECT_EXIT(
      {
        NoMoreThreads();
        const UniqueDib s = CopyOf(sheet.get());
        ShiftSheet(s.get(), -3, 17, 4);
        const UniqueDib t = TurnSheet(sheet.get(), {30, 500}, {34, 460}, -0.03, 4);
        const UniqueDib in = CopyOf(sheet.get());
        TurnSheetInPlace(in.get(), {30, 500}, {34, 460}, -0.03, 4);
        std::_Exit(SamePixels(s.get(), shifted.get()) && SamePixels(t.get(), turned.get()) &&
                           SamePixels(in.get(), turned.get())
                       ? 0
                       : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace fenrik
