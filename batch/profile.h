#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.h"

namespace fenrik {

// A profile holds a few dozen short lines; a file past this is not one.
inline constexpr std::size_t kMaxProfileBytes = std::size_t{1} << 20;

// The user's home folder: $HOME when set and not empty, else the password database's entry, else
// "/". Never empty.
std::string HomeFolder();

// $XDG_CONFIG_HOME/fenrik.ini when that is an absolute path, else <home>/.config/fenrik.ini.
std::string DefaultProfilePath();

// The studio-wide profile under the user's: fenrik.ini in the first folder of $XDG_CONFIG_DIRS
// (a colon-separated list of absolute paths; /etc/xdg when unset) that holds one. Empty when none
// does.
std::string SystemProfilePath();

// What Load found at the path.
enum class ProfileFound {
  kRead,         // a file, read
  kMissing,      // nothing by that name
  kUnreachable,  // a folder on the way cannot be searched
};

// An INI profile read by the Windows profile rules: section and key names are case-insensitive, a
// missing key gives the caller's default, a key present with empty text gives the empty text, an
// integer is the value's leading optionally signed decimal number (0 when there is none). Texts are
// cut to 259 bytes at a character boundary.
class Profile {
 public:
  Profile();
  ~Profile();
  Profile(Profile&&) noexcept;
  Profile& operator=(Profile&&) noexcept;

  // Reads the file; a missing file is an empty profile, and so is one behind a folder that cannot
  // be searched: the value says which it was. An i/o error (step "profile", the reason "PATH:
  // cannot be read: why" or "PATH: too large for a profile") when it exists but cannot be read,
  // or is no regular file.
  Loaded<ProfileFound> Load(const std::string& path);
  // Reads profile text directly (tests, and files already in memory).
  void LoadText(std::string_view text);
  // Takes every key of `under` that this profile does not hold: a studio's defaults under the
  // user's own values.
  void FillFrom(const Profile& under);

  int GetInt(const char* section, const char* key, int fallback) const;
  std::string GetString(const char* section, const char* key, std::string_view fallback) const;
  bool Has(const char* section, const char* key) const;
  // The value as the file holds it, not cut; none when the key is missing.
  std::optional<std::string_view> GetWhole(const char* section, const char* key) const;

  // Writes are kept in the order they are made; Save writes them in that order and then whatever
  // else the loaded file held, so that foreign sections and keys survive.
  void SetInt(const char* section, const char* key, int value);
  void SetString(const char* section, const char* key, std::string_view value);

  // Writes the whole profile to a temporary file beside `path` and renames it into place (making
  // the folder when it is missing). An i/o error (step "profile", the reason "PATH: strerror") when
  // that failed; the old file then stays.
  Result Save(const std::string& path) const;
  std::string Text() const;

 private:
  struct Data;
  std::unique_ptr<Data> data_;
};

// Leading optionally signed decimal number of a profile value, 0 when none, held to int's range.
int ProfileIntFromText(std::string_view text);
// The longest head of `text` of at most `limit` bytes that ends at a UTF-8 character boundary.
std::string_view CutAtCharacter(std::string_view text, std::size_t limit);

}  // namespace fenrik
