/*
 * Expands a file list into sheets, one per page; pages of a file share one probe through the
 * shared pointer, so its headers are read once.
 */
#include "batch/sheet_inputs.h"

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

}  // namespace fenrik
