/*
 * Copies text while replacing control bytes and malformed UTF-8 with visible escapes.
 * EscapeControlBytes settles ASCII bytes itself and asks Utf8Length about the others, copying a
 * valid sequence whole.
 */
#include "cli/control_bytes.h"

#include <cstdint>

namespace fenrik {
namespace {

// Length of the valid UTF-8 sequence starting at text[i], 0 when there is none (overlong forms,
// surrogates and code points past U+10FFFF are none).
std::size_t Utf8Length(std::string_view text, std::size_t i) {
  const auto at = [&](std::size_t k) { return static_cast<std::uint8_t>(text[k]); };
  const std::uint8_t b = at(i);
  std::size_t n = 0;
  std::uint32_t cp = 0;
  // C0 and C1 are left out because they could only start overlong forms of ASCII.
  if (b >= 0xC2 && b <= 0xDF) {
    n = 2;
    cp = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    n = 3;
    cp = b & 0x0F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    n = 4;
    cp = b & 0x07;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is refused before its missing bytes are read.
  if (i + n > text.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    if ((at(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (at(i + k) & 0x3F);
  }
  // E0 80 80 decodes to 0, below 0x800, so it is overlong; F4 90 80 80 gives 0x110000, past the
  // last code point.
  if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF))) return 0;
  if (cp >= 0xD800 && cp <= 0xDFFF) return 0;
  if (cp >= 0x80 && cp <= 0x9F) return 0;  // C1 controls: shown byte by byte
  return n;
}

void AppendEscaped(std::string& out, std::uint8_t b) {
  static const char kHex[] = "0123456789abcdef";
  out += "\\x";
  out += kHex[b >> 4];
  out += kHex[b & 0xF];
}

}  // namespace

std::string EscapeControlBytes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<std::uint8_t>(text[i]);
    if (b < 0x80) {
      if ((b < 0x20 && b != '\n') || b == 0x7F)
        AppendEscaped(out, b);
      else
        out += static_cast<char>(b);
      ++i;
      continue;
    }
    if (const std::size_t n = Utf8Length(text, i); n != 0) {
      out.append(text.substr(i, n));
      i += n;
    } else {
      AppendEscaped(out, b);
      // Only one byte is passed over, so a valid character right after a stray byte is still
      // recognised.
      ++i;
    }
  }
  return out;
}

}  // namespace fenrik
