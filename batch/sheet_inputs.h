#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "imaging/sheet_file.h"

namespace fenrik {

// One sheet of a run's file list: a file, and which of its pages.
struct SheetInput {
  std::string path;
  std::size_t page = 0;   // from 0
  std::size_t pages = 1;  // in the file
  // The file's headers as read when the list was made, shared by its pages: the budget and the
  // loader read the page from it, so no header is read twice.
  std::shared_ptr<const SheetProbe> probe = nullptr;
};

// The sheets of a file list in run order: each file in list order, a multi-page TIFF as each of
// its pages in page order, so that the pages take numbers as files of the list would. Each file's
// headers are read once. A file that cannot be read stays one sheet: its failure is met in its
// turn.
std::vector<SheetInput> ListSheetInputs(const std::vector<std::string>& files);

}  // namespace fenrik
