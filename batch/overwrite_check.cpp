#include "batch/overwrite_check.h"

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <utility>

namespace fenrik {
namespace {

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
    byPath.emplace(Lexical(in), &in);
    if (FileId id; IdOf(in, id)) byFile.emplace(id, &in);
  }
  std::vector<Overwrite> found;
  for (const std::string& out : outputs) {
    const std::string* input = nullptr;
    if (const auto it = byPath.find(Lexical(out)); it != byPath.end()) input = it->second;
    if (FileId id; !input && IdOf(out, id))
      if (const auto it = byFile.find(id); it != byFile.end()) input = it->second;
    if (input) found.push_back({*input, out});
  }
  return found;
}

}  // namespace fenrik
