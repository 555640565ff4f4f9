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
  // The file's headers as read once for all its pages; the budget and the loader take them.
  std::shared_ptr<const SheetProbe> probe;
};

// The sheets of a file list in run order: each file in list order, a multi-page TIFF as each of
// its pages in page order, so that the pages take numbers as files of the list would. A file
// that cannot be read stays one sheet: its failure is met in its turn. Each file is probed once.
std::vector<SheetInput> ListSheetInputs(const std::vector<std::string>& files);

// A same-name output for a page after a file's first: "_2", "_3", ... before the extension, so the
// pages of one file do not write over each other; the first page keeps the name. None when the
// name would pass kMaxPathBytes.
std::optional<std::string> PageOutputName(const std::string& name, std::size_t page);

}  // namespace fenrik
