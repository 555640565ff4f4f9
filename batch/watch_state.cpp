/*
 * Keeps a watch's progress in memory and in an append-only file of NUL-ended fields. Load replays
 * that file into two sets and the next number; Record and RecordWritten update the memory and then
 * append the same facts through Append. NewArrivals checks paths against the sets to choose what
 * to take. Load must come first, as it sets the path that Append writes to.
 */
#include "batch/watch_state.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "batch/name_order.h"

namespace fenrik {
namespace {

Result Failed(int error) {
  return Result::Failure(Status::kIoError, "watch state", std::strerror(error));
}

}  // namespace

// "/in/a.bmp" gives "a.bmp"; a path ending in '/' gives an empty name, which NewArrivals skips.
std::string BaseName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

Result WatchState::Load(const std::string& path) {
  path_ = path;
  done_.clear();
  ours_.clear();
  next_ = -1;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // No file is a first start, not an error: the state stays empty and next_ stays -1, so
    // NextNumber gives its fallback.
    if (errno == ENOENT) return {};
    return Failed(errno);
  }
  std::string text;
  char chunk[65536];
  for (;;) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      // Kept before close, which may change errno.
      const int error = errno;
      ::close(fd);
      return Failed(error);
    }
    if (got == 0) break;
    text.append(chunk, static_cast<std::size_t>(got));
  }
  ::close(fd);
  // Fields end in NUL; a record cut off by a crash (no final NUL) is left out.
  std::vector<std::string> fields;
  for (std::size_t from = 0, to; (to = text.find('\0', from)) != std::string::npos; from = to + 1)
    fields.push_back(text.substr(from, to - from));
  for (std::size_t i = 0; i < fields.size(); ++i) {
    // A tag's values are stepped over with it, so a file named "done" is not read as a tag. The
    // fields done, 5, /in/s.bmp mark that input as done and raise next_ to at least 5.
    if (fields[i] == "done" && i + 2 < fields.size()) {
      next_ = std::max(next_, std::atoi(fields[i + 1].c_str()));
      done_.insert(fields[i + 2]);
      i += 2;
    } else if (fields[i] == "next" && i + 1 < fields.size()) {
      next_ = std::max(next_, std::atoi(fields[i + 1].c_str()));
      i += 1;
    } else if (fields[i] == "wrote" && i + 1 < fields.size()) {
      ours_.insert(fields[i + 1]);
      i += 1;
    }
  }
  return {};
}

namespace {

// The files as records, each known as ours before any record that names the input done: a crash
// between the two leaves them ours and the sheet redone.
std::string WrittenRecords(const std::vector<std::string>& written) {
  std::string record;
  for (const std::string& file : written) {
    record.append("wrote").push_back('\0');
    record.append(file).push_back('\0');
  }
  return record;
}

}  // namespace

Result WatchState::Record(const std::string& input, int nextNumber,
                          const std::vector<std::string>& written) {
  // Memory changes before the append, so this run holds the input as done even when the write
  // fails.
  done_.insert(input);
  ours_.insert(written.begin(), written.end());
  // The number only grows: with 12 held, a later 9 leaves 12.
  next_ = std::max(next_, nextNumber);
  std::string record = WrittenRecords(written);
  record.append("done").push_back('\0');
  record.append(std::to_string(nextNumber)).push_back('\0');
  record.append(input).push_back('\0');
  return Append(record);
}

Result WatchState::RecordWritten(int nextNumber, const std::vector<std::string>& written) {
  ours_.insert(written.begin(), written.end());
  next_ = std::max(next_, nextNumber);
  std::string record = WrittenRecords(written);
  record.append("next").push_back('\0');
  record.append(std::to_string(nextNumber)).push_back('\0');
  return Append(record);
}

Result WatchState::Append(const std::string& record) const {
  const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  bool ok = fd >= 0;
  int error = ok ? 0 : errno;
  if (ok) {
    const ssize_t put = ::write(fd, record.data(), record.size());
    if (put != static_cast<ssize_t>(record.size()) || ::fsync(fd) != 0) {
      // Only a failed write has its own errno here; a short write or a failed fsync is told as
      // EIO.
      error = put < 0 ? errno : EIO;
      ok = false;
    }
    ::close(fd);
  }
  return ok ? Result{} : Failed(error);
}

std::vector<std::string> NewArrivals(const std::vector<std::string>& arrived,
                                     const WatchState& state) {
  // The set drops repeats; the hidden test looks at the base name, while Done and Ours compare the
  // whole path.
  std::set<std::string> take;
  for (const std::string& path : arrived) {
    const std::string name = BaseName(path);
    if (!name.empty() && name[0] != '.' && !state.Done(path) && !state.Ours(path))
      take.insert(path);
  }
  std::vector<std::string> names(take.begin(), take.end());
  SortByNameOrder(names);
  return names;
}

}  // namespace fenrik
