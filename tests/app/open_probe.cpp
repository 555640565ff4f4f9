// The window's "open the test run's file" alone, for other_handler_check.py: opens the named
// file with the desktop's program for it and says whether one was started.
#include <cstdio>

#include "app/other_handler.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: open_probe FILE\n", stderr);
    return 2;
  }
  const bool opened = fenrik::OpenWithOtherHandler(argv[1]);
  std::puts(opened ? "opened" : "none");
  return opened ? 0 : 1;
}
