/*
 * Checks that one FolderLock at a time can hold a folder, within a process and across processes,
 * that a move carries the hold along, and that destroying the last holder frees the folder and
 * leaves nothing in it.
 */
#include "common/folder_lock.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <utility>

#include "tests/support/temp_dir.h"

namespace fenrik {
namespace {

TEST(FolderLock, OneRunAtATimeAndNoFileLeftInTheFolder) {
  testing::TempDir dir;
  {
    FolderLock first(dir.path().string());
    ASSERT_TRUE(first.held()) << first.reason();
    // A second run, in this process (the window's) or another (the tool), is turned away.
    FolderLock again(dir.path().string() + "/");
    EXPECT_TRUE(again.busy());
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child answers through its exit status, 0 for busy. Leaving by _exit means the copies of
    // `first` and `dir` it inherited are not destroyed there.
    if (child == 0) ::_exit(FolderLock(dir.path().string()).busy() ? 0 : 1);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    FolderLock moved = std::move(first);
    EXPECT_TRUE(FolderLock(dir.path().string()).busy()) << "a moved lock is still held";
  }
  EXPECT_TRUE(FolderLock(dir.path().string()).held()) << "released when it goes";
  EXPECT_EQ(dir.Listing(), "");
}

TEST(FolderLock, AFolderThatCannotBeLockedSaysWhy) {
  testing::TempDir dir;
  FolderLock missing((dir.path() / "missing").string());
  EXPECT_EQ(missing.state(), FolderLock::State::kUnlocked);
  EXPECT_EQ(missing.reason(), "No such file or directory");
  FolderLock none;
  EXPECT_FALSE(none.held());
}

}  // namespace
}  // namespace fenrik
