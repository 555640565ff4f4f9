/*
 * Checks that a failed attempt to enter a folder leaves the process where it was, and that
 * entering the current folder succeeds.
 */
#include "app/working_folder.h"

#include <gtest/gtest.h>

#include <string>

namespace fenrik {
namespace {

TEST(WorkingFolderTest, AFolderThatCannotBeEnteredLeavesTheWorkingFolder) {
  const std::string before = CurrentWorkingFolder();
  EXPECT_FALSE(EnterWorkingFolder("/no/such/folder/anywhere"));
  EXPECT_EQ(CurrentWorkingFolder(), before);
  EXPECT_TRUE(EnterWorkingFolder(before));
}

}  // namespace
}  // namespace fenrik
