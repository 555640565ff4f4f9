/*
 * Finds the user's and the studio's INI profile, reads one into memory and writes one back. Two
 * stores are kept apart: Load, LoadText and FillFrom fill the read one, which alone answers the
 * getters, while the setters fill the written one. A value just set is therefore not seen by the
 * getters until the text is saved and loaded again. Text merges the two, set keys winning, and
 * Save puts that text on disk. FillFrom has to come after Load or LoadText, since both empty the
 * read store first.
 */
#include "batch/profile.h"

#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION  // Debian keeps the template bodies behind this
#include <SimpleIni.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>

#include "common/atomic_file.h"
#include "common/limits.h"
#include "common/regular_file.h"

namespace fenrik {

// The three flags are UTF-8, repeated keys and multi-line values, in that order. Only the read
// side turns repeated keys on: a file with Dpi=300 and later Dpi=600 answers 300.
struct Profile::Data {
  // Read side: duplicates kept so that the first occurrence answers, as the platform's profile
  // reader does.
  CSimpleIniA read{false, true, false};
  // Write side: our keys in the order they are set.
  CSimpleIniA written{false, false, false};
};

std::string HomeFolder() {
  if (const char* h = std::getenv("HOME"); h && *h) return h;
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && *pw->pw_dir) return pw->pw_dir;
  return "/";
}

std::string DefaultProfilePath() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && *xdg == '/') return std::string(xdg) + "/fenrik.ini";
  std::string home = HomeFolder();
  // Relies on HomeFolder giving at least one character. "/home/a/" and "/home/a" lead to the same
  // path, and "/" becomes empty, which gives "/.config/fenrik.ini".
  if (home.back() == '/') home.pop_back();
  return home + "/.config/fenrik.ini";
}

std::string SystemProfilePath() {
  const char* dirs = std::getenv("XDG_CONFIG_DIRS");
  std::string_view list = dirs && *dirs ? dirs : "/etc/xdg";
  while (!list.empty()) {
    const std::size_t colon = list.find(':');
    const std::string_view dir = list.substr(0, colon);
    // The last entry has no colon after it, so the whole rest is dropped and the loop ends.
    list.remove_prefix(colon == std::string_view::npos ? list.size() : colon + 1);
    if (dir.empty() || dir.front() != '/') continue;  // relative entries are ignored
    std::string path(dir);
    if (path.back() != '/') path.push_back('/');
    path += "fenrik.ini";
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) return path;
  }
  return {};
}

// Works by hand instead of through strtol so that text after the digits is ignored and large
// numbers are held: " -12abc" gives -12, "abc" gives 0, and "99999999999" gives 2147483647.
int ProfileIntFromText(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > std::numeric_limits<int>::max()) {
      // One past the int maximum, not the maximum itself: negated it is exactly the int minimum,
      // -2147483648, and without a sign the check after the loop brings it down to 2147483647.
      // Stopping here also keeps `value` from overflowing on a long run of digits.
      value = std::numeric_limits<int>::max() + 1LL;
      break;
    }
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<int>::max()) value = std::numeric_limits<int>::max();
  return static_cast<int>(value);
}

std::string_view CutAtCharacter(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text;
  // text[end] is the first byte left out, in range because the text is longer than the limit. For
  // "aé" (61 C3 A9) and a limit of 2, A9 is a continuation byte, so `end` steps to 1, where C3
  // starts a character, and "a" is returned.
  std::size_t end = limit;
  // Step back over continuation bytes (10xxxxxx) so that no character is split.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

// The special members are defined here because unique_ptr needs the complete Data to destroy it. A
// moved-from profile holds no Data and can only be assigned to or destroyed.
Profile::Profile() : data_(std::make_unique<Data>()) {}
Profile::~Profile() = default;
Profile::Profile(Profile&&) noexcept = default;
Profile& Profile::operator=(Profile&&) noexcept = default;

// The read store is emptied before anything can fail, so every early return leaves a profile
// without loaded keys rather than the previous file's. Values already set for writing stay.
Loaded<ProfileFound> Profile::Load(const std::string& path) {
  data_->read.Reset();
  // The kRead here only fills the value's place; callers have to look at the result before the
  // value.
  const auto failed = [&](std::string text) {
    return Loaded<ProfileFound>{ProfileFound::kRead,
                                Result::Failure(Status::kIoError, "profile", std::move(text))};
  };
  const auto fail = [&](const std::string& why) {
    return failed(path + ": cannot be read: " + why);
  };
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    // Nothing there, or a folder on the way that cannot be searched: nothing says a profile
    // exists, so there is none to read.
    if (errno == ENOENT || errno == ENOTDIR || errno == EACCES)
      return {errno == EACCES ? ProfileFound::kUnreachable : ProfileFound::kMissing, {}};
    return fail(std::strerror(errno));
  }
  // The null device is the usual way to say "no profile" to a tool: an empty one.
  struct stat null {};
  // Compared by device number, so another path to the same device counts too. This has to come
  // before OpenRegularFile, since a character device is no regular file.
  if (S_ISCHR(st.st_mode) && ::stat("/dev/null", &null) == 0 && S_ISCHR(null.st_mode) &&
      st.st_rdev == null.st_rdev)
    return {ProfileFound::kRead, {}};
  RegularFile file = OpenRegularFile(path);
  if (!file) return fail(file.reason);
  // Read with a bound: a profile past it is not one.
  std::string text;
  char chunk[65536];
  for (;;) {
    const ssize_t got = ::read(file.fd.get(), chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return fail(std::strerror(errno));
    if (got == 0) break;
    text.append(chunk, static_cast<std::size_t>(got));
    // Checked after each chunk, so the text in memory passes the limit by at most one chunk of
    // 65536 bytes. A file of exactly kMaxProfileBytes is still read.
    if (text.size() > kMaxProfileBytes) return failed(path + ": too large for a profile");
  }
  LoadText(text);
  return {ProfileFound::kRead, {}};
}

// The view points into the read store: it must not be kept past the next Load or LoadText, or past
// the profile itself.
std::optional<std::string_view> Profile::GetWhole(const char* section, const char* key) const {
  const char* v = data_->read.GetValue(section, key, nullptr);
  if (!v) return std::nullopt;
  return std::string_view(v);
}

void Profile::LoadText(std::string_view text) {
  // LoadData adds to what the store holds; without the reset, keys of an earlier text would remain
  // and answer first.
  data_->read.Reset();
  data_->read.LoadData(text.data(), text.size());
}

// Filled keys go into the read store as if they had been loaded, so the getters answer with them
// and Text, and thus Save, writes them out as well.
void Profile::FillFrom(const Profile& under) {
  CSimpleIniA::TNamesDepend sections;
  under.data_->read.GetAllSections(sections);
  for (const auto& section : sections) {
    CSimpleIniA::TNamesDepend keys;
    under.data_->read.GetAllKeys(section.pItem, keys);
    for (const auto& key : keys) {
      // A key present with empty text gives a non-null pointer and counts as held, so a user can
      // blank a studio default.
      if (data_->read.GetValue(section.pItem, key.pItem, nullptr)) continue;
      const char* value = under.data_->read.GetValue(section.pItem, key.pItem, nullptr);
      if (value) data_->read.SetValue(section.pItem, key.pItem, value);
    }
  }
}

bool Profile::Has(const char* section, const char* key) const {
  return data_->read.GetValue(section, key, nullptr) != nullptr;
}

// The fallback answers for a missing key only: a key whose text holds no number gives 0.
int Profile::GetInt(const char* section, const char* key, int fallback) const {
  const char* v = data_->read.GetValue(section, key, nullptr);
  return v ? ProfileIntFromText(v) : fallback;
}

// The cut to kMaxPathBytes applies to the fallback as well as to a stored value.
std::string Profile::GetString(const char* section, const char* key,
                               std::string_view fallback) const {
  const char* v = data_->read.GetValue(section, key, nullptr);
  return std::string(CutAtCharacter(v ? std::string_view(v) : fallback, kMaxPathBytes));
}

void Profile::SetInt(const char* section, const char* key, int value) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", value);
  SetString(section, key, text);
}

void Profile::SetString(const char* section, const char* key, std::string_view value) {
  const std::string v(value);
  data_->written.SetValue(section, key, v.c_str());
}

// With Edge=left set and a loaded section holding Edge=top and Foo=1, the section comes out as
// Edge=left, Foo=1.
std::string Profile::Text() const {
  // Our keys first, in the order set; then what the loaded file held beyond them.
  CSimpleIniA out(false, false, false);
  const auto copy = [&out](const CSimpleIniA& from, bool keepEmptySections) {
    CSimpleIniA::TNamesDepend sections;
    from.GetAllSections(sections);
    // The library hands names out in its own sorted order; sorting by load order restores the
    // order they were set or read in.
    sections.sort(CSimpleIniA::Entry::LoadOrder());
    for (const auto& s : sections) {
      CSimpleIniA::TNamesDepend keys;
      from.GetAllKeys(s.pItem, keys);
      keys.sort(CSimpleIniA::Entry::LoadOrder());
      // A null key creates the section alone, so that an empty section of the loaded file is still
      // there after a save.
      if (keys.empty() && keepEmptySections) out.SetValue(s.pItem, nullptr, nullptr);
      for (const auto& k : keys)
        if (!out.GetValue(s.pItem, k.pItem, nullptr))
          out.SetValue(s.pItem, k.pItem, from.GetValue(s.pItem, k.pItem));
    }
  };
  copy(data_->written, false);
  copy(data_->read, true);

  // Written by hand: "key=value" lines and one blank line between sections.
  std::string text;
  CSimpleIniA::TNamesDepend sections;
  out.GetAllSections(sections);
  sections.sort(CSimpleIniA::Entry::LoadOrder());
  for (const auto& s : sections) {
    if (!*s.pItem) continue;  // keys before any section are never read back
    if (!text.empty()) text += "\n";
    text += std::string("[") + s.pItem + "]\n";
    CSimpleIniA::TNamesDepend keys;
    out.GetAllKeys(s.pItem, keys);
    keys.sort(CSimpleIniA::Entry::LoadOrder());
    for (const auto& k : keys)
      text += std::string(k.pItem) + "=" + out.GetValue(s.pItem, k.pItem) + "\n";
  }
  return text;
}

Result Profile::Save(const std::string& path) const {
  const std::string text = Text();
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  std::error_code ec;
  // The error code keeps create_directories from throwing; its value is not looked at.
  if (!parent.empty()) std::filesystem::create_directories(parent, ec);
  AtomicFile file;
  bool ok = file.Open(path);
  // A short write counts as a failure and keeps Commit from running. The message below reads
  // errno, so no call that may change it belongs between these steps and the return.
  if (ok) ok = std::fwrite(text.data(), 1, text.size(), file.file()) == text.size();
  if (ok) ok = file.Commit();
  if (!ok) return Result::Failure(Status::kIoError, "profile", path + ": " + std::strerror(errno));
  return {};
}

}  // namespace fenrik
