#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace fenrik {

// Fills the system's message texts: each "%s" or "%d" of the template takes the next argument as
// plain data, so a path holding '%' is shown as it is. "%%" stays "%%"; extra fields stay as they
// are.
std::string FillText(std::string_view text, std::initializer_list<std::string_view> args);

}  // namespace fenrik
