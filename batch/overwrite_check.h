#pragma once

#include <optional>
#include <string>
#include <vector>

#include "batch/naming.h"
#include "batch/settings.h"

namespace fenrik {

// A file a run would write that is one of the files it reads.
struct Overwrite {
  std::string input;   // as the run was given it
  std::string output;  // the output or mask name
  bool operator==(const Overwrite&) const = default;
};

// Every name in `outputs` (a run's output and mask names) that is one of `inputs` (its sheets
// and its composite base): the same path, however written, or the same file through a link
// (device and inode). In the order of `outputs`; empty when the run overwrites nothing it reads.
std::vector<Overwrite> FindOverwrittenInputs(const std::vector<std::string>& inputs,
                                             const std::vector<std::string>& outputs);

// Whether the two paths name one file: the same path however written, or one file through a link.
bool SameFile(const std::string& a, const std::string& b);

// For a run whose names are not known before it (sheets from a scanner): whether an output or
// mask named from `pattern`, counting from `first` (`count` names, or without end when 0),
// would be the existing file `input` under one of its names. The first such name, or none.
std::optional<Overwrite> FindPatternOverwrite(const std::string& input, const NamePattern& pattern,
                                              int first, int count, const Settings& settings);

}  // namespace fenrik
