#pragma once

#include <string>
#include <string_view>

namespace fenrik {

// `text` made safe to print on a terminal: control bytes (C0 but for '\n', DEL, and the C1
// controls U+0080 to U+009F) and bytes that are no part of valid UTF-8 are shown as "\xNN", so a
// file name cannot move the cursor, recolour or retitle the terminal. Everything else, Japanese
// included, is kept as it is.
std::string EscapeControlBytes(std::string_view text);

}  // namespace fenrik
