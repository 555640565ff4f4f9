#pragma once

#include <filesystem>
#include <string>

namespace fenrik::testing {

// A fresh, empty folder under the system's temporary folder, removed on destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }
  // Names of the entries in the folder, sorted.
  std::string Listing() const;

 private:
  std::filesystem::path path_;
};

}  // namespace fenrik::testing
