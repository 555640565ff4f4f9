#include "app/main_app.h"

int main(int argc, char** argv) {
  fenrik::MainApp app(argc, argv);
  app.InitInstance();
  return 0;
}
