#pragma once

#include <string>
#include <vector>

#include "common/result.h"

namespace fenrik {

// The input files a list names, in its order: one name a line, or with `nulSeparated` each name
// ended by a NUL byte (find -print0), so that any name can be given. Names are taken byte for
// byte; empty entries are passed over. `path` "-" reads standard input. An i/o error with the
// cause (strerror) as its reason when the list cannot be read.
Loaded<std::vector<std::string>> ReadFileList(const std::string& path, bool nulSeparated);

// The same from text already read.
std::vector<std::string> SplitFileList(const std::string& text, bool nulSeparated);

}  // namespace fenrik
