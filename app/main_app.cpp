#include "app/main_app.h"

#include <QFont>

#include "app/cue_player.h"
#include "app/gui_notifier.h"
#include "app/main_dialog.h"

namespace fenrik {

void SubstituteTemplateFont() {
  QFont::insertSubstitution(QString::fromUtf8("ＭＳ Ｐゴシック"), QStringLiteral("IPAPGothic"));
}

MainApp::MainApp(int& argc, char** argv) : QApplication(argc, argv) {
  setApplicationName(QStringLiteral("fenrik"));
  SubstituteTemplateFont();
}

bool MainApp::InitInstance() {
  SoundEffectCuePlayer cues;
  GuiNotifier notifier(cues);
  InstallNotifier(&notifier);
  {
    MainDialog dialog;
    dialog.exec();
  }
  InstallNotifier(nullptr);
  return false;
}

}  // namespace fenrik
