#pragma once

#include <cstdio>
#include <string>

namespace fenrik {

// A file written under a temporary name in its own folder and renamed into place only when
// complete, so that a failed or cut-off write never leaves a half file under the real name.
class AtomicFile {
 public:
  AtomicFile() = default;
  ~AtomicFile();  // removes the temporary file unless Commit succeeded
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Creates the temporary file beside `path`; false (with errno set) when it cannot be made.
  bool Open(const std::string& path);
  std::FILE* file() const { return file_; }
  // Flushes, closes and renames onto the real name; false when any of it failed (the temporary
  // file is then removed and the real name left as it was).
  bool Commit();
  // Closes and removes the temporary file.
  void Abandon();

 private:
  std::FILE* file_ = nullptr;
  std::string path_;
  std::string temp_;
};

}  // namespace fenrik
