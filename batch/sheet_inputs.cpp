#include "batch/sheet_inputs.h"

#include "common/limits.h"
#include "imaging/sheet_file.h"

namespace fenrik {

std::vector<SheetInput> ListSheetInputs(const std::vector<std::string>& files) {
  std::vector<SheetInput> out;
  for (const std::string& f : files) {
    auto probe = std::make_shared<const SheetProbe>(ProbeSheetFile(f));
    const std::size_t pages = CountSheetPages(*probe);
    for (std::size_t p = 0; p < pages; ++p) out.push_back({f, p, pages, probe});
  }
  return out;
}

std::optional<std::string> PageOutputName(const std::string& name, std::size_t page) {
  if (page == 0) return name;
  const std::size_t slash = name.rfind('/');
  const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
  std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot <= start) dot = name.size();
  std::string out = name.substr(0, dot) + "_" + std::to_string(page + 1) + name.substr(dot);
  if (out.size() > kMaxPathBytes) return std::nullopt;
  return out;
}

}  // namespace fenrik
