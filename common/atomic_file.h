#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace fenrik {

// A file written under a temporary name in its own folder and renamed into place only when
// complete, so that a failed or cut-off write never leaves a half file under the real name.
// The temporary name is hidden and carries the writer's process id, ".NAME.fenrik-PID-XXXXXX",
// so that what a killed process left can be told from what a live one is writing.
class AtomicFile {
 public:
  AtomicFile() = default;
  ~AtomicFile();  // removes the temporary file unless Commit succeeded
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Creates the temporary file beside `path`; false (with errno set) when it cannot be made.
  bool Open(const std::string& path);
  std::FILE* file() const { return file_; }
  // Writes the pieces one after another after what is written so far, straight to the file, a
  // mebibyte of it per call. Each such stretch is handed to the system to write out as soon as it
  // is in, so that the sync in Finish finds most of the file on its way. The stream is not written
  // to after this. False (errno set) when a write failed.
  bool Write(std::span<const std::span<const std::uint8_t>> pieces);
  // Flushes, syncs and closes the temporary file, which keeps its temporary name: what a full
  // disk or a failing device refuses shows here. False (errno set) when any of it failed; the
  // temporary file is then removed.
  bool Finish();
  // Finishes and renames onto the real name; false when any of it failed (the temporary file is
  // then removed and the real name left as it was).
  bool Commit();
  // Closes and removes the temporary file.
  void Abandon();

  // Commits files that belong together (an image and its mask): all are finished before any is
  // renamed, so that a full disk leaves none of them; a rename that fails takes back those
  // renamed before it. An exit at once (EndTemporaryFiles) finds all of them renamed or none.
  // False (errno set, *failed the index of the file that failed) when they are not in place;
  // every temporary file is removed then.
  static bool CommitTogether(std::span<AtomicFile* const> files, std::size_t* failed = nullptr);

 private:
  // Flushes the stream and has the system start writing the file out; false (errno set) when the
  // flush failed, the temporary file then removed.
  bool Flush();

  std::FILE* file_ = nullptr;
  std::string path_;
  std::string temp_;
  int slot_ = -1;  // in the table of live temporary files
  bool finished_ = false;
};

// The process id in a temporary name AtomicFile makes (a name without its folder); none when the
// name is not one.
std::optional<pid_t> TemporaryFileWriter(std::string_view name);

// Removes the temporary files in `folder` whose writer has ended (killed while it wrote); a live
// writer's are left. Call it only while no other host can be writing there (the folder locked).
// Returns how many were removed.
int RemoveStaleTemporaryFiles(const std::string& folder);

// Removes every temporary file this process has open, for an exit that cannot wait for the
// writers, and makes no temporary file and renames none from then on (Open and the commits fail
// with ECANCELED). Waits the moment a writer takes to make or rename its files. Safe in a signal
// handler.
void EndTemporaryFiles() noexcept;

}  // namespace fenrik
