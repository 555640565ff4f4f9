#include "batch/output_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "common/regular_file.h"
#include "common/texts.h"

namespace fenrik {
namespace {

Result Refused(std::string reason) {
  return Result::Failure(Status::kIoError, "probe", std::move(reason));
}

}  // namespace

Result ProbeOutputFolder(const std::string& firstName) {
  struct stat st;
  if (::stat(firstName.c_str(), &st) == 0) return {};
  // O_EXCL: never take over a file that appeared since the test above.
  const int fd = ::open(firstName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    if (errno == EEXIST) return {};
    return Refused(std::strerror(errno));
  }
  ::close(fd);
  ::unlink(firstName.c_str());
  return {};
}

bool OutputFolderMissing(const std::string& folder) {
  struct stat st;
  return ::stat(folder.c_str(), &st) != 0 && errno == ENOENT;
}

Result CreateOutputFolder(const std::string& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return Result::Failure(Status::kIoError, "create", ec.message());
  struct stat st;
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return Result::Failure(Status::kIoError, "create", std::strerror(ENOTDIR));
  return {};
}

bool OutputFileExists(const std::string& name) {
  struct stat st;
  if (::stat(name.c_str(), &st) != 0) return false;
  // Something else by that name takes it all the same; it is not opened, so a pipe cannot block.
  if (!S_ISREG(st.st_mode)) return true;
  const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

Result PrepareEmptyOutput(const std::string& name) {
  // Only a regular file is emptied: opening a pipe for writing would wait for a reader.
  struct stat st;
  if (::stat(name.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
    return Refused(SystemText(TextId::kNotRegularFile, {FileKindName(st.st_mode)}));
  const int fd =
      ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0 || ::close(fd) != 0) return Refused(std::strerror(errno));
  return {};
}

}  // namespace fenrik
