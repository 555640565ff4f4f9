/*
 * Changes and reads the process-wide current folder through the error_code overloads, so that a
 * failure comes back as a value, not an exception.
 */
#include "app/working_folder.h"

#include <filesystem>
#include <system_error>

namespace fenrik {

bool EnterWorkingFolder(const std::string& folder) {
  std::error_code ec;
  std::filesystem::current_path(folder, ec);
  return !ec;
}

std::string CurrentWorkingFolder() {
  std::error_code ec;
  auto p = std::filesystem::current_path(ec);
  return ec ? std::string() : p.string();
}

}  // namespace fenrik
