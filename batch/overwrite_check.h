#pragma once

#include <string>
#include <vector>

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

}  // namespace fenrik
