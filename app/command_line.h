#pragma once

#include <cstdio>
#include <optional>

namespace fenrik {

// --help and --version, answered before the application object exists: they need no display.
// Returns the exit status when one of them was given (before any "--"), else nothing: the window
// starts and every other argument is a file (or one of Qt's own options).
std::optional<int> AnswerInfoOptions(int argc, char** argv, std::FILE* out);

}  // namespace fenrik
