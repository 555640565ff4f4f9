#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "imaging/dib.h"

namespace fenrik::testing {

// A packed DIB laid out by hand, for headers that CreateDib never makes: a longer header, a
// short colour table. Pixels are zero, the colour table entry i is (blue i, green 255 - i,
// red i * 7 mod 256).
UniqueDib MakeDib(int width, int height, int bits, std::uint32_t clrUsed,
                  std::uint32_t headerSize = 40);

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
