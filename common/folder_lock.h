#pragma once

#include <string>

#include "common/regular_file.h"

namespace fenrik {

// An advisory lock on a folder that a run writes into, taken on the folder itself so that no
// lock file is left among the user's files. Held until the object goes; another run (process or
// window) trying the same folder meanwhile is told it is busy.
class FolderLock {
 public:
  enum class State {
    kHeld,
    kBusy,      // another run holds it
    kUnlocked,  // the folder cannot be locked (no read right on it, or a file system without
                // locks): the run goes on without, as before locks existed
  };

  FolderLock() = default;
  // Tries once, never waits.
  explicit FolderLock(const std::string& folder);
  FolderLock(FolderLock&&) noexcept = default;
  FolderLock& operator=(FolderLock&&) noexcept = default;

  State state() const { return state_; }
  bool held() const { return state_ == State::kHeld; }
  bool busy() const { return state_ == State::kBusy; }
  // Why it is not held (strerror), empty when held or busy.
  const std::string& reason() const { return reason_; }

 private:
  UniqueFd fd_;
  State state_ = State::kUnlocked;
  std::string reason_;
};

}  // namespace fenrik
