/*
 * Tests the BMP code against Pillow in both directions, so that a mistake shared by our reader and
 * writer cannot hide. Python scripts run in a temporary folder, and each picture travels as a .bmp
 * beside a .rgb file of its plain RGB bytes, the reference for the comparison. Image names pass
 * between the two sides as words separated by spaces.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "imaging/bmp_file.h"
#include "imaging/dib.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/dib_fixtures.h"
#include "tests/support/dib_picture.h"
#include "tests/support/readers.h"

// Files from an independent writer (Pillow), at every width that pads a row differently.
namespace fenrik {
namespace {

// The fixed seed repeats the same pictures on each run. Each printed word is a name and its
// expected depth, such as "P_5x4:8"; the .rgb file is taken from the picture in memory, not from
// the saved BMP.
constexpr const char* kWrite = R"(
import sys, random
from PIL import Image
out = sys.argv[1]
rnd = random.Random(7)
names = []
for mode, bits in (("1", 1), ("L", 8), ("P", 8), ("RGB", 24)):
    for w, h in ((1, 1), (2, 3), (3, 2), (5, 4), (6, 1), (31, 3), (127, 5)):
        im = Image.new(mode, (w, h))
        if mode == "RGB":
            im.putdata([(rnd.randrange(256), rnd.randrange(256), rnd.randrange(256))
                        for _ in range(w * h)])
        elif mode == "1":
            im.putdata([rnd.choice((0, 255)) for _ in range(w * h)])
        else:
            im.putdata([rnd.randrange(256) for _ in range(w * h)])
        if mode == "P":
            im.putpalette([rnd.randrange(256) for _ in range(768)])
        name = "%s_%dx%d" % (mode, w, h)
        im.save("%s/%s.bmp" % (out, name))
        open("%s/%s.rgb" % (out, name), "wb").write(im.convert("RGB").tobytes())
        names.append("%s:%d" % (name, bits))
print(" ".join(names))
)";

TEST(ReadBmp, LoadsWhatPillowWrites) {
  testing::TempDir dir;
  const std::string list = testing::RunPython(kWrite, {dir.path().string()});
  std::istringstream names(list);
  int files = 0;
  for (std::string item; names >> item; ++files) {
    const std::string name = item.substr(0, item.find(':'));
    const int bits = std::stoi(item.substr(item.find(':') + 1));
    SCOPED_TRACE(name);
    BmpLoadResult r = LoadBmpFile(dir / (name + ".bmp"));
    ASSERT_TRUE(r.dib) << r.result.reason;
    EXPECT_EQ(DibHeader(r.dib.get()).biBitCount, bits);
    const testing::RgbPicture got = testing::DibPicture(r.dib.get());
    EXPECT_EQ(got.badIndices, 0);
    const auto want = testing::ReadFileBytes(dir / (name + ".rgb"));
    EXPECT_TRUE(got.rgb == want) << "pixels differ from Pillow's";
  }
  // Without this count an empty list would pass. Four modes times seven sizes make 28.
  EXPECT_EQ(files, 28);
}

// Pillow reads back what the writer wrote, at each depth the system writes.
TEST(WriteBmpFile, PillowReadsItBack) {
  testing::TempDir dir;
  std::string names;
  for (int bits : {4, 8, 24}) {
    UniqueDib dib(CreateDib(7, 3, bits));
    // At 4 and 8 bits the bytes run from 0 to 9, which keeps indices small; at 24 bits they vary
    // over the full range. Width 7 leaves padding at each depth: rows of 4, 8 and 24 bytes.
    for (std::size_t i = 0; i < DibStride(7, bits) * 3; ++i)
      DibPixels(dib.get())[i] = static_cast<std::uint8_t>(bits == 24 ? i * 11 : i % 10);
    std::string name = std::to_string(bits);
    name.insert(name.begin(), 'w');  // g++ 12 -O3 warns falsely on "w" + string
    ASSERT_TRUE(WriteBmpFile(dib.get(), dir / (name + ".bmp")).ok());
    // The reference comes from our own DibPicture, so Pillow checks that helper along with the
    // writer.
    testing::WriteFileBytes(dir / (name + ".rgb"), testing::DibPicture(dib.get()).rgb);
    names += name + " ";
  }
  const std::string out = testing::RunPython(R"(
import sys
from PIL import Image
d = sys.argv[1]
for n in sys.argv[2].split():
    im = Image.open("%s/%s.bmp" % (d, n))
    same = im.convert("RGB").tobytes() == open("%s/%s.rgb" % (d, n), "rb").read()
    print(n, im.size[0], im.size[1], "same" if same else "differs")
)",
                                             {dir.path().string(), names});
  // Each line holds name, width, height and verdict, in the order in which the names were
  // collected.
  EXPECT_EQ(out, "w4 7 3 same\nw8 7 3 same\nw24 7 3 same\n");
}

}  // namespace
}  // namespace fenrik
