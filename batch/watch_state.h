#pragma once

#include <set>
#include <string>
#include <vector>

#include "common/result.h"

namespace fenrik {

// What a hot folder has done, kept in a small file in its output folder so that a restarted
// watch takes up where the last one ended: the sheets done (none is redone), the files it wrote
// (never taken for sheets when the output folder is the watched one) and the next number.
// Paths are kept as the caller gives them (whole, from the root, so that the watched folder and
// the output folder compare whatever way they were named). Records are NUL-separated fields, so
// any file name can be kept; each is synced as it is added.
class WatchState {
 public:
  static constexpr char kFileName[] = ".fenrik-watch-state";

  // Reads the file at `path` (none there: nothing done yet). An i/o error with the cause
  // (strerror) when it is there but cannot be read.
  Result Load(const std::string& path);
  // Appends a sheet's input as done, the number the next sheet takes after the list it was in,
  // and the files written for it. An i/o error with the cause when it cannot be written.
  Result Record(const std::string& input, int nextNumber, const std::vector<std::string>& written);
  // Appends files written for an input not yet done (a page of a stack whose other pages have not
  // all ended) and the number the next sheet takes: a restart redoes the input under new numbers
  // and never takes these files for sheets.
  Result RecordWritten(int nextNumber, const std::vector<std::string>& written);

  bool Done(const std::string& name) const { return done_.count(name) != 0; }
  bool Ours(const std::string& name) const { return ours_.count(name) != 0; }
  // The number after the last one used; `fallback` (the run's start number) when none was.
  int NextNumber(int fallback) const { return next_ < 0 ? fallback : next_; }

 private:
  Result Append(const std::string& record) const;

  std::string path_;
  std::set<std::string> done_;  // inputs taken
  std::set<std::string> ours_;  // files written
  int next_ = -1;
};

// The paths among `arrived` (files in the watched folder, in any order, repeats allowed)
// that are to be taken now, in name order: not hidden (a copy's or our own temporary file), not
// done, not written by the watch.
std::vector<std::string> NewArrivals(const std::vector<std::string>& arrived,
                                     const WatchState& state);

// The part of a path after its last '/'.
std::string BaseName(const std::string& path);

}  // namespace fenrik
