#include "app/main_app.h"

#include <QFileDialog>
#include <QFont>
#include <QThread>

#include "app/cue_player.h"
#include "app/gui_notifier.h"
#include "app/main_dialog.h"
#include "batch/job_tracker.h"
#include "imaging/imaging_service.h"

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
  // Composite mode loads its base sheet through the imaging service, which asks for the file.
  InstallBmpFilePicker([]() -> std::string {
    return QFileDialog::getOpenFileName(QApplication::activeWindow(), QString(), QString(),
                                        QStringLiteral("BMP Files(*.bmp)"))
        .toUtf8()
        .toStdString();
  });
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
  InstallBmpFilePicker(nullptr);
  InstallNotifier(nullptr);
  return false;
}

}  // namespace fenrik
