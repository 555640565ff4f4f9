#include "app/main_app.h"

#include <QFont>
#include <QThread>

#include "app/cue_player.h"
#include "app/gui_notifier.h"
#include "app/imaging_dialogs.h"
#include "app/main_dialog.h"
#include "batch/job_tracker.h"
#include "imaging/imaging_service.h"
#include "scan/sane_session.h"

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
  // The scan dialog, the device list and the BMP picker (composite mode asks for its base file).
  InstallImagingDialogs();
  {
    MainDialog dialog;
    dialog.exec();
  }
  // Scanner workers still writing finish first; their cues and boxes are still served meanwhile,
  // so one that asks something is answered rather than left waiting on a gone window.
  while (ScanWorkers().Running() > 0) {
    processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
  ScanWorkers().WaitAll();
  // No worker is left and no scan dialog open: SANE can go.
  CloseSane();
  InstallBmpFilePicker(nullptr);
  InstallNotifier(nullptr);
  return false;
}

}  // namespace fenrik
