/*
 * Opens files for reading only if they are regular ones, and says why when they are not. The path
 * is checked by name, opened, then checked again through the descriptor; a refusal comes back as a
 * RegularFile with no descriptor but with its errno and texts filled in. OpenRegularStream builds
 * on this and hands the descriptor over to a stdio stream.
 */
#include "common/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "common/texts.h"

namespace fenrik {

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) ::close(fd_);
}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  // Without this test a self-move would close the descriptor and keep its number.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.release();
  }
  return *this;
}

// data() can serve as a C string here because the catalogue's views span whole null-terminated
// literals.
const char* FileKindName(unsigned mode) {
  switch (mode & S_IFMT) {
    case S_IFREG:
      return "";
    case S_IFDIR:
      return SystemText(TextId::kKindFolder).data();
    case S_IFIFO:
      return SystemText(TextId::kKindFifo).data();
    case S_IFCHR:
      return SystemText(TextId::kKindCharDevice).data();
    case S_IFBLK:
      return SystemText(TextId::kKindBlockDevice).data();
    case S_IFSOCK:
      return SystemText(TextId::kKindSocket).data();
    default:
      return SystemText(TextId::kKindOther).data();
  }
}

namespace {

RegularFile Refused(const std::string& path, int errnum, std::string reason) {
  RegularFile r;
  r.errnum = errnum;
  r.reason = std::move(reason);
  r.error = SystemText(TextId::kCannotOpen, {path, r.reason});
  return r;
}

RegularFile NotRegular(const std::string& path, unsigned mode) {
  return Refused(path, EINVAL, SystemText(TextId::kNotRegularFile, {FileKindName(mode)}));
}

}  // namespace

RegularFile OpenRegularFile(const std::string& path) {
  // Looked at before it is opened: opening a device can act on it (a tape rewinds, a terminal
  // becomes the controlling one).
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return Refused(path, errno, std::strerror(errno));
  if (!S_ISREG(st.st_mode)) return NotRegular(path, st.st_mode);
  // O_NONBLOCK in case the name was swapped for a pipe since: such an open returns at once.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return Refused(path, errno, std::strerror(errno));
  RegularFile r;
  // Owned from here on, so the refusals below close the descriptor when r goes.
  r.fd = UniqueFd(fd);
  // Asks the descriptor, not the name, so the answer holds for the very file that was opened.
  if (::fstat(fd, &st) != 0) return Refused(path, errno, std::strerror(errno));
  if (!S_ISREG(st.st_mode)) return NotRegular(path, st.st_mode);
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
    return Refused(path, errno, std::strerror(errno));
  r.size = static_cast<std::uint64_t>(st.st_size);
  return r;
}

Loaded<RegularStream> OpenRegularStream(const std::string& path) {
  RegularFile r = OpenRegularFile(path);
  if (!r) return {{}, Result::Failure(Status::kIoError, "open", std::move(r.error))};
  std::FILE* f = ::fdopen(r.fd.get(), "rb");
  if (!f)
    return {{},
            Result::Failure(Status::kIoError, "open",
                            SystemText(TextId::kCannotOpen, {path, std::strerror(errno)}))};
  // Given up only once fdopen has succeeded, as fclose will now close the descriptor; two owners
  // would close it twice. On the failure return above, r still closes it.
  r.fd.release();
  return {{UniqueFile(f), r.size}, {}};
}

}  // namespace fenrik
