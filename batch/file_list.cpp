/*
 * Reads a whole list into memory, from a file or standard input, and cuts it into names at the
 * separator. A read error gives up the list, even if part of it had arrived.
 */
#include "batch/file_list.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace fenrik {
namespace {

constexpr char kFileListStep[] = "file list";

}  // namespace

std::vector<std::string> SplitFileList(const std::string& text, bool nulSeparated) {
  const char end = nulSeparated ? '\0' : '\n';
  std::vector<std::string> names;
  std::size_t from = 0;
  // The last name needs no separator: "a\n\nb" gives "a" and "b", the empty line adding nothing.
  while (from < text.size()) {
    std::size_t to = text.find(end, from);
    if (to == std::string::npos) to = text.size();
    if (to > from) names.push_back(text.substr(from, to - from));
    from = to + 1;
  }
  return names;
}

Loaded<std::vector<std::string>> ReadFileList(const std::string& path, bool nulSeparated) {
  const bool stdinList = path == "-";
  const int fd = stdinList ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {{}, Result::Failure(Status::kIoError, kFileListStep, std::strerror(errno))};
  std::string text;
  char chunk[65536];
  int error = 0;
  for (;;) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    // A read broken off by a signal is simply tried again.
    if (got < 0 && errno == EINTR) continue;
    // Kept at once, since close() below may change errno.
    if (got < 0) error = errno;
    if (got <= 0) break;
    text.append(chunk, static_cast<std::size_t>(got));
  }
  if (!stdinList) ::close(fd);
  if (error != 0)
    return {{}, Result::Failure(Status::kIoError, kFileListStep, std::strerror(error))};
  return {SplitFileList(text, nulSeparated), {}};
}

}  // namespace fenrik
