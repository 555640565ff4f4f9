// The window tests' entry: one QApplication on the offscreen platform for every test.
#include <gtest/gtest.h>

#include <QApplication>

#include "app/main_app.h"

int main(int argc, char** argv) {
  // CTest runs them offscreen; a screenshot run under Xvfb may ask for xcb.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("fenrik"));
  fenrik::SubstituteTemplateFont();
  return RUN_ALL_TESTS();
}
