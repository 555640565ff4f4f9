#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fenrik {

// The position in the window's format list: 0 Orvia Paint pair, 1..3 BMP 16 / 256 / full colour,
// 4..6 PNG likewise.
enum OutputType : int {
  kOrviaPair = 0,
  kBmp16 = 1,
  kBmp256 = 2,
  kBmpFull = 3,
  kPng16 = 4,
  kPng256 = 5,
  kPngFull = 6,
};

enum class Codec { kBmp, kPng };

// What an output type writes. Which coding a file gets still follows its name's last four bytes
// (SaveImage); the window keeps the template's extension in step with the type.
struct OutputTypeInfo {
  OutputType type;
  int depth;                  // bits per pixel of the image saved: 4, 8 (the classified image), 24
  const char* extension;      // of the image file the template gets
  Codec codec;                // that extension's coding
  const char* maskExtension;  // of the mask file
  bool maskAlways;            // the mask is written whatever the mask option says
  bool maskSuffix;            // the mask's name carries the suffix before its extension
};

// The row of a type; null for a value no list position gives (nothing is written for it).
const OutputTypeInfo* FindOutputType(int outputType);

// Whether a job writes the mask: never without processing; always for the Orvia Paint pair; else
// when asked.
bool WritesMask(int outputType, bool makeMask, bool noProcessing);

// The mask file's name for an output: the output path less its last four bytes, then the type's
// suffix and mask extension (".orl" alone for type 0; nothing for a type the table lacks). None
// when the output path is shorter than four bytes or the name would pass 259 bytes.
std::optional<std::string> MaskPathFor(std::string_view outputPath, std::string_view maskSuffix,
                                       int outputType);

// The coding a file name's last four bytes select, in either case: ".bmp" BMP; ".png", ".orp" and
// ".orl" PNG. None for any other ending (and for a name shorter than four bytes).
std::optional<Codec> CodecOfName(std::string_view path);

// The image extensions the types give a template, each once, in the table's order.
std::vector<std::string_view> ImageExtensions();

// What decides which files an output makes.
struct OutputChoices {
  int outputType = kBmp256;
  bool makeMask = false;
  bool noProcessing = false;
  std::string_view maskSuffix;
};

// Every file an output of that name makes, the image first, then the mask when one is written. A
// mask whose name cannot be formed (too long) is left out: its job refuses it by name.
std::vector<std::string> OutputFiles(std::string_view outputPath, const OutputChoices& wanted);

}  // namespace fenrik
