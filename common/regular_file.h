#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "common/result.h"

namespace fenrik {

// A file descriptor closed when it goes.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd();
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return fd_; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using UniqueFile = std::unique_ptr<std::FILE, FileCloser>;

// A file opened for reading, or why it was not.
struct RegularFile {
  UniqueFd fd;
  std::uint64_t size = 0;
  int errnum = 0;      // errno of the refusal; EINVAL for a file that is not a regular one
  std::string reason;  // strerror, or what the path names instead of a file
  std::string error;   // "cannot open PATH: reason"
  explicit operator bool() const { return static_cast<bool>(fd); }
};

// Opens `path` for reading only when it names a regular file (links followed). A named pipe, a
// device, a folder or a socket is refused before it is read: the open never blocks on a pipe
// that has no writer, and a device is never opened at all. The descriptor is blocking again when
// returned, and close-on-exec.
RegularFile OpenRegularFile(const std::string& path);

// The same, as a stdio stream for libraries that read one.
struct RegularStream {
  UniqueFile file;
  std::uint64_t size = 0;
};
// An i/o error with RegularFile::error as its reason when the file cannot be opened.
Loaded<RegularStream> OpenRegularStream(const std::string& path);

// What a non-regular file is, for messages: "a named pipe (FIFO)", "a folder", ...; empty for a
// regular file.
const char* FileKindName(unsigned mode);

}  // namespace fenrik
