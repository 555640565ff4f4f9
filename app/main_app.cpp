#include "app/main_app.h"

#include <QFont>
#include <QThread>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "app/cue_player.h"
#include "app/gui_notifier.h"
#include "app/main_dialog.h"
#include "app/translation.h"
#include "batch/batch_engine.h"
#include "scan/sane_session.h"

namespace fenrik {

void SubstituteTemplateFont() {
  QFont::insertSubstitution(QString::fromUtf8("ＭＳ Ｐゴシック"), QStringLiteral("IPAPGothic"));
}

std::vector<std::string> GivenFilePaths(int argc, char** argv) {
  std::vector<std::string> paths;
  std::error_code ec;
  const std::filesystem::path cwd = std::filesystem::current_path(ec);
  bool endOfOptions = false;
  for (int i = 1; i < argc; ++i) {
    // The first "--" only says that what follows are files (command_line.h).
    if (!endOfOptions && std::string_view(argv[i]) == "--") {
      endOfOptions = true;
      continue;
    }
    const std::filesystem::path given(argv[i]);
    if (given.empty()) continue;
    // The opening enters the stored working folder, so a relative name is anchored now; "."
    // parts go, ".." ones stay (they may pass through a link).
    std::filesystem::path full;
    for (const auto& part : given.is_absolute() || ec ? given : cwd / given)
      if (part != ".") full /= part;
    paths.push_back(full.string());
  }
  return paths;
}

MainApp::MainApp(int& argc, char** argv) : QApplication(argc, argv) {
  setApplicationName(QStringLiteral("fenrik"));
#ifdef FENRIK_APP_ID
  setDesktopFileName(QStringLiteral(FENRIK_APP_ID));
#endif
  SubstituteTemplateFont();
  UseInterfaceLanguage(InterfaceLanguage());
  // QApplication has taken its own options out of argv.
  givenFiles_ = GivenFilePaths(argc, argv);
}

bool MainApp::InitInstance() {
  SoundEffectCuePlayer cues;
  GuiNotifier notifier(cues);
  InstallNotifier(&notifier);
  {
    DialogServices services = DesktopServices();
    services.givenFiles = givenFiles_;
    MainDialog dialog(std::move(services));
    dialog.exec();
  }
  // Scanner workers still writing finish first; their cues and boxes are still served meanwhile,
  // so one that asks something is answered rather than left waiting on a gone window.
  while (ScanEngine().Running() > 0) {
    processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
  ScanEngine().WaitAll();
  // No worker is left and no scan dialog open: SANE can go.
  CloseSane();
  InstallNotifier(nullptr);
  return false;
}

}  // namespace fenrik
