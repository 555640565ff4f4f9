#include "app/translation.h"

#include <QCoreApplication>
#include <QTranslator>
#include <memory>

namespace fenrik {
namespace {

std::unique_ptr<QTranslator>& Installed() {
  static std::unique_ptr<QTranslator> translator;
  return translator;
}

}  // namespace

void UseInterfaceLanguage(Language language) {
  SetInterfaceLanguage(language);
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
