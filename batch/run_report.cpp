/*
 * Turns the records of a run into lines of JSON by joining strings. JsonString quotes and escapes
 * the text fields and relies on Utf8Length to tell whole characters from stray bytes, while the
 * line builders set fixed keys around the values. TotalsLine prints the counters as they stand, so
 * RunTotals::Count must have seen the records first. Count does not add up the time, which the
 * caller has to set.
 */
#include "batch/run_report.h"

#include <charconv>
#include <cstdio>

namespace fenrik {
namespace {

// The length of the UTF-8 character that starts at `i`, or 0 when the bytes there are not one.
std::size_t Utf8Length(std::string_view s, std::size_t i) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i);
  std::size_t n;
  unsigned min;
  if (c < 0x80) return 1;
  if ((c & 0xE0) == 0xC0)
    n = 2, min = 0x80;
  else if ((c & 0xF0) == 0xE0)
    n = 3, min = 0x800;
  else if ((c & 0xF8) == 0xF0)
    n = 4, min = 0x10000;
  else
    return 0;
  if (i + n > s.size()) return 0;
  // Strips the length marker from the lead byte: for n = 2 the mask is 0x1F, for 3 it is 0x0F and
  // for 4 it is 0x07.
  unsigned value = c & (0x7F >> n);
  for (std::size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    value = value << 6 | (b(i + k) & 0x3F);
  }
  // Overlong forms are refused as well as surrogates and values past the last code point: C0 AF
  // decodes to 0x2F, which is below the 0x80 a two-byte form must reach.
  if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  return n;
}

// A number with `decimals` places, whatever the locale.
std::string Fixed(double value, int decimals) {
  char text[64];
  const auto [end, error] =
      std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
  if (error != std::errc()) return "0";
  std::string out(text, end);
  // A value that rounds to zero loses its minus sign: -0.0004 with 3 places comes out as "-0.000"
  // and is returned as "0.000".
  if (out.find_first_not_of("-0.") == std::string::npos) return out.substr(out[0] == '-');
  return out;
}

std::string RegistrationJson(const RegistrationSummary& r) {
  if (!r.moved) return "{\"moved\":false,\"reason\":" + JsonString(r.reason) + "}";
  return "{\"moved\":true,\"shift_mm\":[" + Fixed(r.shiftX, 3) + "," + Fixed(r.shiftY, 3) +
         "],\"angle_deg\":" + Fixed(r.angle, 4) + ",\"fit_error_mm\":" + Fixed(r.fitError, 3) + "}";
}

}  // namespace

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
    } else if (c < 0x20 || c == 0x7F) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", c);
      out += esc;
    } else if (c >= 0x80) {
      const std::size_t n = Utf8Length(text, i);
      // Just one byte is given up, so the scan picks up again at the next one: E3 81 followed by
      // 'a' gives two U+FFFD and then the 'a'.
      if (n == 0) {
        out += "\xEF\xBF\xBD";  // U+FFFD
        ++i;
        continue;
      }
      out.append(text.substr(i, n));
      i += n;
      continue;
    } else {
      out.push_back(static_cast<char>(c));
    }
    ++i;
  }
  out.push_back('"');
  return out;
}

// Any status text not matched below counts as failed, so a new status needs its own branch here.
// Files are added whatever the status.
void RunTotals::Count(const SheetRecord& r) {
  ++sheets;
  files += static_cast<int>(r.outputs.size());
  if (r.status == "written")
    ++written;
  else if (r.status == "skipped")
    ++skipped;
  else if (r.status == "refused")
    ++refused;
  else if (r.status == "not started")
    ++notStarted;
  else
    ++failed;
}

std::string SheetRecordLine(const SheetRecord& r) {
  std::string line = "{\"type\":\"sheet\",\"input\":" + JsonString(r.input) +
                     ",\"page\":" + std::to_string(r.page) + ",\"outputs\":[";
  for (std::size_t i = 0; i < r.outputs.size(); ++i)
    line += (i ? "," : "") + JsonString(r.outputs[i]);
  line += "],\"status\":" + JsonString(r.status) + ",\"reason\":" + JsonString(r.reason) +
          ",\"milliseconds\":" + std::to_string(r.milliseconds);
  if (r.registration.attempted) line += ",\"registration\":" + RegistrationJson(r.registration);
  return line + "}\n";
}

std::string TotalsLine(const RunTotals& t) {
  return "{\"type\":\"totals\",\"sheets\":" + std::to_string(t.sheets) +
         ",\"written\":" + std::to_string(t.written) + ",\"failed\":" + std::to_string(t.failed) +
         ",\"skipped\":" + std::to_string(t.skipped) + ",\"refused\":" + std::to_string(t.refused) +
         ",\"not_started\":" + std::to_string(t.notStarted) +
         ",\"files\":" + std::to_string(t.files) +
         ",\"milliseconds\":" + std::to_string(t.milliseconds) + "}\n";
}

}  // namespace fenrik
