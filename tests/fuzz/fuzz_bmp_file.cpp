#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>

#include <unistd.h>

#include "imaging/bmp_file.h"
#include "imaging/dib.h"

// Any bytes, as a file on disk, through the loader the tool uses: it refuses with a reason or
// delivers the very block that the reader gives for the same bytes in memory.
namespace {

struct FuzzFile {
  std::string path;
  int fd = -1;
  FuzzFile() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/fenrik-fuzz-XXXXXX";
    fd = ::mkstemp(pattern.data());
    if (fd < 0) std::abort();
    path = pattern;
  }
  ~FuzzFile() {
    ::close(fd);
    ::unlink(path.c_str());
  }
  void Fill(const std::uint8_t* data, std::size_t size) {
    if (::ftruncate(fd, 0) != 0) std::abort();
    for (std::size_t done = 0; done < size;) {
      const ssize_t n = ::pwrite(fd, data + done, size - done, static_cast<off_t>(done));
      if (n <= 0) std::abort();
      done += static_cast<std::size_t>(n);
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static FuzzFile file;
  file.Fill(data, size);
  const fenrik::BmpLoadResult fromFile = fenrik::LoadBmpFile(file.path);
  const fenrik::BmpLoadResult fromMemory =
      fenrik::ReadBmp(std::span<const std::uint8_t>(data, size));
  if (!fromFile.dib) {
    if (fromFile.result.reason.empty() || fromMemory.dib) __builtin_trap();
    return 0;
  }
  if (!fromMemory.dib) __builtin_trap();
  const std::size_t n = fenrik::DibBlockSize(fromFile.dib.get());
  if (n != fenrik::DibBlockSize(fromMemory.dib.get()) ||
      std::memcmp(fromFile.dib.get(), fromMemory.dib.get(), n) != 0)
    __builtin_trap();
  return 0;
}
