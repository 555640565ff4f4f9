#pragma once

#include <QApplication>
#include <string>
#include <vector>

namespace fenrik {

// The application: runs the main dialog once and ends when it closes.
class MainApp : public QApplication {
  Q_OBJECT
 public:
  MainApp(int& argc, char** argv);
  // Runs the dialog modally; false, so that no message loop of its own follows.
  bool InitInstance();

 private:
  std::vector<std::string> givenFiles_;
};

// The file arguments as absolute paths, anchored in the folder the program started in.
std::vector<std::string> GivenFilePaths(int argc, char** argv);

// The family the templates name, mapped onto the installed IPA font before any widget exists.
void SubstituteTemplateFont();

}  // namespace fenrik
