#pragma once

#include <string>

namespace fenrik {

// Opens a file with the program the desktop has for its type (its default first, then the others
// that take the type, in the desktop's order), but never with this program: a second window on the
// same profile would overwrite the first one's settings when it closes. A program that fails to
// start is passed over for the next. False when no other program takes the file.
bool OpenWithOtherHandler(const std::string& path);

}  // namespace fenrik
