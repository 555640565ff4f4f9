/*
 * Expands a format in one pass from left to right, looking one character ahead for the letter
 * after '%' or a backslash. Inserted field text is not scanned again, so a '%' in a model name
 * stays literal.
 */
#include "cli/device_format.h"

namespace fenrik::cli {
namespace {

std::string Field(std::string text) {
  for (char& c : text)
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  return text;
}

}  // namespace

std::string FormatDevice(const std::string& format, const DeviceFields& d, int index) {
  std::string out;
  for (std::size_t i = 0; i < format.size(); ++i) {
    const char c = format[i];
    const char next = i + 1 < format.size() ? format[i + 1] : '\0';
    if (c == '%') {
      switch (next) {
        case 'd':
          out += Field(d.name);
          break;
        case 'v':
          out += Field(d.vendor);
          break;
        case 'm':
          out += Field(d.model);
          break;
        case 't':
          out += Field(d.type);
          break;
        case 'i':
          out += std::to_string(index);
          break;
        case 'n':
          out += '\n';
          break;
        case '%':
          out += '%';
          break;
        default:
          out += c;
          // Skips the extra step below, so the next character is handled by itself: "%q" comes out
          // as "%q", and a '%' at the end is kept.
          continue;
      }
      ++i;
    } else if (c == '\\' && (next == 'n' || next == 't' || next == '\\')) {
      out += next == 'n' ? '\n' : next == 't' ? '\t' : '\\';
      ++i;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace fenrik::cli
