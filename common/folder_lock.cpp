/*
 * Opens the folder itself and takes an exclusive flock on that descriptor without waiting; fd_
 * keeps it open, so the lock lasts as long as the object.
 */
#include "common/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <cstring>

namespace fenrik {

FolderLock::FolderLock(const std::string& folder) {
  const int fd =
      ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    reason_ = std::strerror(errno);
    return;
  }
  fd_ = UniqueFd(fd);
  int rc;
  while ((rc = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
  }
  if (rc == 0) {
    state_ = State::kHeld;
  } else if (errno == EWOULDBLOCK) {
    state_ = State::kBusy;
    // Busy is an answer, not an error, so reason_ stays empty.
    fd_ = UniqueFd();
  } else {
    reason_ = std::strerror(errno);
    fd_ = UniqueFd();
  }
}

}  // namespace fenrik
