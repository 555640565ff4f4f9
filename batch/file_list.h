#pragma once

#include <optional>
#include <string>
#include <vector>

namespace fenrik {

// The input files a list names, in its order: one name a line, or with `nulSeparated` each name
// ended by a NUL byte (find -print0), so that any name can be given. Names are taken byte for
// byte; empty entries are passed over. `path` "-" reads standard input. None when the list cannot
// be read, with the cause (strerror) in `reason`.
std::optional<std::vector<std::string>> ReadFileList(const std::string& path, bool nulSeparated,
                                                     std::string* reason);

// The same from text already read.
std::vector<std::string> SplitFileList(const std::string& text, bool nulSeparated);

}  // namespace fenrik
