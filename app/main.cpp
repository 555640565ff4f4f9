/*
 * Runs the window unless an information option already settled the exit status.
 */
#include <cstdio>

#include "app/command_line.h"
#include "app/main_app.h"

int main(int argc, char** argv) {
  if (const auto status = fenrik::AnswerInfoOptions(argc, argv, stdout)) return *status;
  fenrik::MainApp app(argc, argv);
  app.InitInstance();
  return 0;
}
