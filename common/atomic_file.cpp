#include "common/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <span>
#include <vector>

namespace fenrik {
namespace {

constexpr char kMark[] = ".fenrik-";
constexpr std::size_t kRandomChars = 6;
// How much of a file Write hands to the system's writeback at a time: whole pages, so that no page
// goes out before its last bytes are in.
constexpr off_t kWritebackBytes = off_t{1} << 20;

// Has the system start writing out `bytes` of the file from `from` (0: all to its end); advice
// only, since the sync that follows writes whatever is left and tells what failed.
void StartWriteback(int fd, off_t from, off_t bytes) {
#ifdef SYNC_FILE_RANGE_WRITE
  ::sync_file_range(fd, from, bytes, SYNC_FILE_RANGE_WRITE);
#else
  (void)fd, (void)from, (void)bytes;
#endif
}

// Temporary files this process has open, readable from a signal handler: a slot's path is
// written while the slot is claimed, published by setting it live before the file is made, and
// its generation moves on each reuse, so that a reader of a slot being reused sees the change and
// leaves it.
struct Slot {
  std::atomic<unsigned> state{0};  // 0 free, 1 claimed, 2 live
  std::atomic<unsigned> generation{0};
  char path[PATH_MAX];
};
constexpr int kSlots = 512;
Slot g_slots[kSlots];
static_assert(std::atomic<unsigned>::is_always_lock_free);

// The end of every temporary file, for an exit at once. A writer makes its temporary file or
// renames its files only inside a busy span; the end sets g_ended and then waits for the spans
// that began before it saw them. Both sides use sequentially consistent order, so either the
// writer sees g_ended and makes nothing, or the end sees the span and waits for its file to be
// in the table (or renamed into place).
std::atomic<bool> g_ended{false};
std::atomic<int> g_busy{0};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

// A busy span; false (errno ECANCELED) when the temporary files have ended.
class Busy {
 public:
  Busy() {
    g_busy.fetch_add(1);
    if (g_ended.load()) {
      g_busy.fetch_sub(1);
      errno = ECANCELED;
    } else {
      entered_ = true;
    }
  }
  ~Busy() {
    if (entered_) g_busy.fetch_sub(1);
  }
  Busy(const Busy&) = delete;
  Busy& operator=(const Busy&) = delete;
  explicit operator bool() const { return entered_; }

 private:
  bool entered_ = false;
};

int Claim(const std::string& path) {
  if (path.size() >= PATH_MAX) return -1;
  for (int i = 0; i < kSlots; ++i) {
    unsigned expected = 0;
    if (!g_slots[i].state.compare_exchange_strong(expected, 1)) continue;
    g_slots[i].generation.fetch_add(1);
    std::memcpy(g_slots[i].path, path.c_str(), path.size() + 1);
    g_slots[i].state.store(2);
    return i;
  }
  return -1;  // more at once than the table holds: such a file is only removed by its writer
}

void Release(int& slot) {
  if (slot < 0) return;
  g_slots[slot].state.store(0);
  slot = -1;
}

bool ProcessGone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

}  // namespace

AtomicFile::~AtomicFile() { Abandon(); }

bool AtomicFile::Open(const std::string& path) {
  Abandon();
  path_ = path;
  const auto slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::string pid = std::to_string(::getpid());
  // The temporary name adds its dot, mark, process id and random part; a long final name must
  // still leave it within NAME_MAX.
  const std::size_t room = NAME_MAX - (1 + sizeof kMark - 1 + pid.size() + 1 + kRandomChars);
  if (base.size() > room) {
    std::size_t end = room;
    while (end > 0 && (static_cast<unsigned char>(base[end]) & 0xC0) == 0x80) --end;
    base.resize(end);
  }
  // Our own unique name opened with O_EXCL and mode 0666, so the kernel applies the umask:
  // mkstemp's 0600 would need the umask read, and reading it means setting it, which races
  // between threads writing at once.
  thread_local std::mt19937_64 random{std::random_device{}()};
  static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = dir + "." + base + kMark + pid + "-";
    for (std::size_t i = 0; i < kRandomChars; ++i) name += kChars[random() % (sizeof kChars - 1)];
    int fd = -1;
    {
      const Busy busy;
      if (!busy) return false;
      // Known before it exists, so that an exit at any moment finds it.
      slot_ = Claim(name);
      fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd < 0) {
        const int e = errno;
        Release(slot_);
        if (e == EEXIST) continue;
        errno = e;
        return false;
      }
    }
    file_ = fdopen(fd, "wb");
    if (!file_) {
      const int e = errno;
      close(fd);
      unlink(name.c_str());
      Release(slot_);
      errno = e;
      return false;
    }
    temp_ = name;
    return true;
  }
  return false;
}

bool AtomicFile::Write(std::span<const std::span<const std::uint8_t>> pieces) {
  if (!file_) {
    errno = EBADF;
    return false;
  }
  if (std::fflush(file_) != 0) return false;
  const int fd = ::fileno(file_);
  off_t at = ::lseek(fd, 0, SEEK_CUR);
  if (at < 0) return false;
  off_t started = at;  // writeback has been started for the bytes before this
  std::vector<iovec> iov;
  std::size_t piece = 0, done = 0;  // the next byte to write: pieces[piece][done]
  for (;;) {
    while (piece < pieces.size() && done == pieces[piece].size()) ++piece, done = 0;
    if (piece == pieces.size()) break;
    // Up to the next whole mebibyte of the file.
    std::size_t room = static_cast<std::size_t>(kWritebackBytes - at % kWritebackBytes);
    iov.clear();
    for (std::size_t p = piece, from = done; p < pieces.size() && room > 0 && iov.size() < IOV_MAX;
         ++p, from = 0) {
      const std::size_t n = std::min(pieces[p].size() - from, room);
      if (n == 0) continue;
      iov.push_back({const_cast<std::uint8_t*>(pieces[p].data() + from), n});
      room -= n;
    }
    const ssize_t n = ::writev(fd, iov.data(), static_cast<int>(iov.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    at += n;
    for (std::size_t left = static_cast<std::size_t>(n); left > 0;) {
      const std::size_t step = std::min(left, pieces[piece].size() - done);
      left -= step;
      done += step;
      if (done == pieces[piece].size()) ++piece, done = 0;
    }
    if (at % kWritebackBytes == 0) {
      StartWriteback(fd, started, at - started);
      started = at;
    }
  }
  if (at > started) StartWriteback(fd, started, at - started);
  return true;
}

bool AtomicFile::Flush() {
  int e = 0;
  if (std::fflush(file_) != 0 || std::ferror(file_)) e = errno ? errno : EIO;
  if (e != 0) {
    Abandon();
    errno = e;
    return false;
  }
  StartWriteback(::fileno(file_), 0, 0);
  return true;
}

bool AtomicFile::Finish() {
  if (!file_) {
    if (!finished_) errno = EBADF;
    return finished_;
  }
  if (!Flush()) return false;
  int e = 0;
  // Some file systems tell a full disk only when the data goes out.
  if (::fsync(::fileno(file_)) != 0) e = errno;
  if (std::fclose(file_) != 0 && e == 0) e = errno;
  file_ = nullptr;
  if (e != 0) {
    Abandon();
    errno = e;
    return false;
  }
  finished_ = true;
  return true;
}

bool AtomicFile::Commit() {
  AtomicFile* self = this;
  return CommitTogether({&self, 1});
}

bool AtomicFile::CommitTogether(std::span<AtomicFile* const> files, std::size_t* failed) {
  const auto give_up = [&](std::size_t at, int e) {
    for (AtomicFile* f : files) f->Abandon();
    if (failed) *failed = at;
    errno = e;
    return false;
  };
  // Every file on its way out before the first sync waits: the device writes them together.
  for (std::size_t i = 0; i < files.size(); ++i)
    if (files[i]->file_ && !files[i]->Flush()) return give_up(i, errno);
  for (std::size_t i = 0; i < files.size(); ++i)
    if (!files[i]->Finish()) return give_up(i, errno);
  const Busy busy;
  if (!busy) return give_up(0, errno);
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (std::rename(files[i]->temp_.c_str(), files[i]->path_.c_str()) == 0) continue;
    const int e = errno;
    // Those already in place would stand alone: they go too.
    for (std::size_t j = 0; j < i; ++j) unlink(files[j]->path_.c_str());
    for (std::size_t j = 0; j < i; ++j) files[j]->temp_.clear();
    return give_up(i, e);
  }
  for (AtomicFile* f : files) {
    f->temp_.clear();
    f->finished_ = false;
    Release(f->slot_);
  }
  return true;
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
  finished_ = false;
  Release(slot_);
}

std::optional<pid_t> TemporaryFileWriter(std::string_view name) {
  if (name.size() < 2 || name[0] != '.') return std::nullopt;
  const auto mark = name.rfind(kMark);
  if (mark == std::string_view::npos || mark < 2) return std::nullopt;
  std::string_view rest = name.substr(mark + sizeof kMark - 1);
  const auto dash = rest.find('-');
  if (dash == 0 || dash == std::string_view::npos || rest.size() - dash - 1 != kRandomChars)
    return std::nullopt;
  long long pid = 0;
  for (const char c : rest.substr(0, dash)) {
    if (c < '0' || c > '9' || pid > INT_MAX / 10) return std::nullopt;
    pid = pid * 10 + (c - '0');
  }
  for (const char c : rest.substr(dash + 1))
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
      return std::nullopt;
  if (pid <= 0) return std::nullopt;
  return static_cast<pid_t>(pid);
}

int RemoveStaleTemporaryFiles(const std::string& folder) {
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return 0;
  const int dirFd = ::dirfd(dir);
  int removed = 0;
  while (const dirent* e = ::readdir(dir)) {
    const auto pid = TemporaryFileWriter(e->d_name);
    if (!pid || *pid == ::getpid() || !ProcessGone(*pid)) continue;
    // Only files: a folder or anything else of that name is not ours.
    struct stat st;
    if (::fstatat(dirFd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
      continue;
    if (::unlinkat(dirFd, e->d_name, 0) == 0) ++removed;
  }
  ::closedir(dir);
  return removed;
}

void EndTemporaryFiles() noexcept {
  const int savedErrno = errno;
  g_ended.store(true);
  // A span begun before ends in a moment (a file made, a sheet's files renamed). One this call
  // interrupted, as a handler on the writer's own thread, never ends, and neither does its
  // thread: after a while the table is taken as it stands.
  for (int i = 0; i < 1000 && g_busy.load() != 0; ++i) {
    const timespec pause{0, 1000000};
    ::nanosleep(&pause, nullptr);
  }
  for (Slot& s : g_slots) {
    if (s.state.load() != 2) continue;
    const unsigned generation = s.generation.load();
    char path[PATH_MAX];
    std::memcpy(path, s.path, sizeof path);
    path[PATH_MAX - 1] = '\0';
    if (s.state.load() == 2 && s.generation.load() == generation) ::unlink(path);
  }
  errno = savedErrno;
}

}  // namespace fenrik
