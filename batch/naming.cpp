#include "batch/naming.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/limits.h"
#include "common/regular_file.h"

namespace fenrik {
namespace {

std::optional<std::string> Fitting(std::string name) {
  if (name.size() > kMaxPathBytes) return std::nullopt;
  return name;
}

}  // namespace

std::optional<NamePattern> ParseNameTemplate(std::string_view folder, std::string_view nameTemplate,
                                             NameRefusal* why) {
  NameRefusal refusal = NameRefusal::kNone;
  const auto first = nameTemplate.find('?');
  if (first == std::string_view::npos)
    refusal = NameRefusal::kNoDigitPlace;
  else if (folder.size() > kMaxPathBytes || nameTemplate.size() > kMaxPathBytes)
    refusal = NameRefusal::kTooLong;
  if (why) *why = refusal;
  if (refusal != NameRefusal::kNone) return std::nullopt;

  // UTF-8 needs no character stepping: no byte of a multibyte character is '/' or '?'.
  const auto last = nameTemplate.rfind('?');
  NamePattern p;
  p.folder = std::string(folder);
  if (!p.folder.empty() && p.folder.back() != '/') p.folder.push_back('/');
  p.prefix = std::string(nameTemplate.substr(0, first));
  p.digits = static_cast<int>(last - first) + 1;
  p.suffix = std::string(nameTemplate.substr(last + 1));
  return p;
}

std::optional<std::string> FormatOutputName(const NamePattern& pattern, int counter) {
  char number[24];
  std::snprintf(number, sizeof number, "%0*d", pattern.digits < 20 ? pattern.digits : 20, counter);
  std::string name = pattern.folder + pattern.prefix;
  if (pattern.digits > 20) name.append(pattern.digits - 20, '0');
  return Fitting(name + number + pattern.suffix);
}

std::optional<std::string> SameNameOutput(const NamePattern& pattern, std::string_view inputPath) {
  const auto slash = inputPath.rfind('/');
  const std::string_view base =
      slash == std::string_view::npos ? inputPath : inputPath.substr(slash + 1);
  return Fitting(pattern.folder + std::string(base));
}

std::optional<std::string> TestOutputName(const NamePattern& pattern) {
  return Fitting(pattern.folder + pattern.prefix + "@@@@@" + pattern.suffix);
}

bool ProbeOutputFolder(const std::string& firstName, std::string* reason) {
  struct stat st;
  if (::stat(firstName.c_str(), &st) == 0) return true;
  // O_EXCL: never take over a file that appeared since the test above.
  const int fd = ::open(firstName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    if (errno == EEXIST) return true;
    if (reason) *reason = std::strerror(errno);
    return false;
  }
  ::close(fd);
  ::unlink(firstName.c_str());
  return true;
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

bool PrepareEmptyOutput(const std::string& name, std::string* reason) {
  // Only a regular file is emptied: opening a pipe for writing would wait for a reader.
  struct stat st;
  if (::stat(name.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    if (reason) *reason = std::string(FileKindName(st.st_mode)) + ", not a regular file";
    return false;
  }
  const int fd =
      ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0 || ::close(fd) != 0) {
    if (reason) *reason = std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace fenrik
