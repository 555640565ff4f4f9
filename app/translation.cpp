#include "app/translation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <memory>

namespace fenrik {
namespace {

std::unique_ptr<QTranslator>& Installed() {
  static std::unique_ptr<QTranslator> translator;
  return translator;
}

std::unique_ptr<QTranslator>& InstalledForQt() {
  static std::unique_ptr<QTranslator> translator;
  return translator;
}

// Qt's own dialogs (file picker, colour picker, folder browser) speak Japanese from the system's
// Qt translations; in English they need none.
void UseQtTranslation(Language language) {
  std::unique_ptr<QTranslator>& installed = InstalledForQt();
  if (installed) {
    QCoreApplication::removeTranslator(installed.get());
    installed.reset();
  }
  if (language != Language::kJapanese) return;
  auto translator = std::make_unique<QTranslator>();
  if (!translator->load(QLocale(QLocale::Japanese), QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    qWarning("fenrik: Qt's Japanese translation (qt6-translations-l10n) is not installed");
    return;
  }
  QCoreApplication::installTranslator(translator.get());
  installed = std::move(translator);
}

}  // namespace

void UseInterfaceLanguage(Language language) {
  SetInterfaceLanguage(language);
  UseQtTranslation(language);
  std::unique_ptr<QTranslator>& installed = Installed();
  if (installed) {
    QCoreApplication::removeTranslator(installed.get());
    installed.reset();
  }
  if (language != Language::kEnglish) return;
  auto translator = std::make_unique<QTranslator>();
  // Built in by the build; missing only from a broken one, which then speaks Japanese.
  if (!translator->load(QStringLiteral(":/i18n/fenrik_en.qm"))) {
    qWarning("fenrik: the English translation is not built in");
    return;
  }
  QCoreApplication::installTranslator(translator.get());
  installed = std::move(translator);
}

}  // namespace fenrik
