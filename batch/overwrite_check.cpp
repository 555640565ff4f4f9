/*
 * Finds inputs that a run's outputs would replace. Two names count as one file when their
 * normalised absolute paths agree, which also works for files that do not exist, or when stat
 * gives the same device and inode, which sees through links. FindOverwrittenInputs compares a
 * known list of outputs, while FindPatternOverwrite works backwards from the entries of the output
 * folder and so need not form every name of a long run.
 */
#include "batch/overwrite_check.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cctype>

#include <filesystem>
#include <map>
#include <utility>

#include "batch/output_files.h"

namespace fenrik {
namespace {

// Works on the text alone: "a/../b" becomes "b" under the current folder without links being
// resolved. If no absolute path can be had, the path is normalised as given.
std::string Lexical(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  return (ec ? std::filesystem::path(path) : absolute).lexically_normal().string();
}

using FileId = std::pair<dev_t, ino_t>;

bool IdOf(const std::string& path, FileId& id) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return false;
  id = {st.st_dev, st.st_ino};
  return true;
}

}  // namespace

std::vector<Overwrite> FindOverwrittenInputs(const std::vector<std::string>& inputs,
                                             const std::vector<std::string>& outputs) {
  std::map<std::string, const std::string*> byPath;
  std::map<FileId, const std::string*> byFile;
  for (const std::string& in : inputs) {
    // The maps point into inputs, which has to stay unchanged while they are used. With
    // duplicates, emplace keeps the first input.
    byPath.emplace(Lexical(in), &in);
    if (FileId id; IdOf(in, id)) byFile.emplace(id, &in);
  }
  std::vector<Overwrite> found;
  for (const std::string& out : outputs) {
    const std::string* input = nullptr;
    if (const auto it = byPath.find(Lexical(out)); it != byPath.end()) input = it->second;
    // Identity is looked up only when the path found nothing; an output that does not exist yet
    // has none and cannot match this way.
    if (FileId id; !input && IdOf(out, id))
      if (const auto it = byFile.find(id); it != byFile.end()) input = it->second;
    if (input) found.push_back({*input, out});
  }
  return found;
}

bool SameFile(const std::string& a, const std::string& b) {
  if (Lexical(a) == Lexical(b)) return true;
  FileId ia, ib;
  return IdOf(a, ia) && IdOf(b, ib) && ia == ib;
}

namespace {

// The output or mask of the run named `entry` in the folder the names go to, if there is one.
std::optional<std::string> PatternNameOf(const std::string& entry, const std::string& namePrefix,
                                         const NamePattern& pattern, int first, int count,
                                         const Settings& s) {
  if (entry.compare(0, namePrefix.size(), namePrefix) != 0) return std::nullopt;
  std::size_t run = 0;
  while (namePrefix.size() + run < entry.size() &&
         std::isdigit(static_cast<unsigned char>(entry[namePrefix.size() + run])))
    ++run;
  // The number may end anywhere in the run of digits, when the template goes on with digits.
  for (std::size_t len = 1; len <= run && len <= 9; ++len) {
    // With prefix "a", three digits and suffix "1.bmp", the entry "a0071.bmp" has a run of four
    // digits; a length of 3 reads 7, which forms that very name.
    const int n = std::stoi(entry.substr(namePrefix.size(), len));
    // A count of 0 or less sets no upper end to the run.
    if (n < first || (count > 0 && n - first >= count)) continue;
    const std::optional<std::string> out = FormatOutputName(pattern, n);
    if (!out) continue;
    for (const std::string& name : OutputFiles(*out, s))
      if (name.size() >= entry.size() &&
          name.compare(name.size() - entry.size(), entry.size(), entry) == 0 &&
          (name.size() == entry.size() || name[name.size() - entry.size() - 1] == '/'))
        return name;
  }
  return std::nullopt;
}

}  // namespace

std::optional<Overwrite> FindPatternOverwrite(const std::string& input, const NamePattern& pattern,
                                              int first, int count, const Settings& settings) {
  FileId wanted;
  if (!IdOf(input, wanted)) return std::nullopt;
  // The template may name a folder of its own below the output folder.
  const std::string full = pattern.folder + pattern.prefix;
  const std::size_t slash = full.rfind('/');
  // Folder "out/" with prefix "sub/a" means listing "out/sub/" for names that begin with "a".
  const std::string folder = slash == std::string::npos ? "." : full.substr(0, slash + 1);
  const std::string namePrefix = slash == std::string::npos ? full : full.substr(slash + 1);
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return std::nullopt;
  std::optional<Overwrite> found;
  // Every name the file has there: a link under another name is replaced all the same.
  while (const dirent* e = ::readdir(dir)) {
    const std::string entry = e->d_name;
    if (entry == "." || entry == "..") continue;
    // Only entries that are the input file itself, directly or through a link, go on to the name
    // test.
    if (FileId id; !IdOf(folder + "/" + entry, id) || id != wanted) continue;
    if (auto name = PatternNameOf(entry, namePrefix, pattern, first, count, settings)) {
      found = Overwrite{input, *name};
      break;
    }
  }
  ::closedir(dir);
  return found;
}

}  // namespace fenrik
