#include "common/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <random>

namespace fenrik {

AtomicFile::~AtomicFile() { Abandon(); }

bool AtomicFile::Open(const std::string& path) {
  Abandon();
  path_ = path;
  const auto slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  // The temporary name adds ten bytes; a long final name must still leave it within NAME_MAX.
  constexpr std::size_t kBaseRoom = NAME_MAX - 10;
  if (base.size() > kBaseRoom) {
    std::size_t end = kBaseRoom;
    while (end > 0 && (static_cast<unsigned char>(base[end]) & 0xC0) == 0x80) --end;
    base.resize(end);
  }
  // Our own unique name opened with O_EXCL and mode 0666, so the kernel applies the umask:
  // mkstemp's 0600 would need the umask read, and reading it means setting it, which races
  // between threads writing at once.
  thread_local std::mt19937_64 random{std::random_device{}()};
  static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = dir + "." + base + ".";
    for (int i = 0; i < 8; ++i) name += kChars[random() % (sizeof kChars - 1)];
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return false;
    }
    file_ = fdopen(fd, "wb");
    if (!file_) {
      const int e = errno;
      close(fd);
      unlink(name.c_str());
      errno = e;
      return false;
    }
    temp_ = name;
    return true;
  }
  return false;
}

bool AtomicFile::Commit() {
  if (!file_) return false;
  bool ok = std::fflush(file_) == 0 && !std::ferror(file_);
  ok = std::fclose(file_) == 0 && ok;
  file_ = nullptr;
  if (ok && std::rename(temp_.c_str(), path_.c_str()) == 0) {
    temp_.clear();
    return true;
  }
  const int e = errno;
  unlink(temp_.c_str());
  temp_.clear();
  errno = e;
  return false;
}

void AtomicFile::Abandon() {
  if (file_) {
    std::fclose(file_);
    file_ = nullptr;
  }
  if (!temp_.empty()) {
    unlink(temp_.c_str());
    temp_.clear();
  }
}

}  // namespace fenrik
