#include "app/cue_player.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSoundEffect>
#include <QThread>
#include <QUrl>
#include <filesystem>
#include <system_error>

#include "common/cues.h"

namespace fenrik {
namespace {

// Off unless asked for (QT_LOGGING_RULES="fenrik.cues.debug=true"): where each cue was found.
Q_LOGGING_CATEGORY(lcCues, "fenrik.cues", QtWarningMsg)

bool IsFile(const std::filesystem::path& p) {
  std::error_code ec;
  return std::filesystem::is_regular_file(p, ec);
}

}  // namespace

std::string FindCueFile(std::string_view name, const std::string& workingFolder,
                        const std::string& dataFolder) {
  if (name.empty()) return {};
  const std::filesystem::path bare{std::string(name)};
  for (const std::string& folder : {workingFolder, dataFolder}) {
    if (folder.empty()) continue;
    const std::filesystem::path candidate = std::filesystem::path(folder) / bare;
    if (IsFile(candidate)) return candidate.string();
  }
  return {};
}

#ifndef FENRIK_INSTALLED_DATA
#define FENRIK_INSTALLED_DATA "../share/fenrik"
#endif

std::string ProgramDataFolder() {
  const QString exeDir = QCoreApplication::applicationDirPath();
  // data/ is the build folder's copy; the installed one is found from the program's own place.
  for (const QString& rel : {QStringLiteral("data"), QStringLiteral(FENRIK_INSTALLED_DATA)}) {
    const QFileInfo info(QDir(exeDir).filePath(rel));
    if (info.isDir()) return info.canonicalFilePath().toStdString();
  }
  return {};
}

SoundEffectCuePlayer::SoundEffectCuePlayer(std::string dataFolder, QObject* parent)
    : QObject(parent), dataFolder_(std::move(dataFolder)) {
  qCDebug(lcCues, "data folder: %s", dataFolder_.c_str());
  // Loading takes a moment; done now, the first cue of each kind starts at once.
  for (const char* name : {cue::kKonnitiwa, cue::kHaitt, cue::kUn, cue::kTugi, cue::kEe, cue::kAya,
                           cue::kIya, cue::kDame}) {
    const std::string path = FindCueFile(name, {}, dataFolder_);
    if (!path.empty()) EffectFor(path);
  }
}

SoundEffectCuePlayer::~SoundEffectCuePlayer() = default;

void SoundEffectCuePlayer::Play(std::string_view name) {
  std::string copy(name);
  if (QThread::currentThread() == thread()) {
    PlayHere(copy);
    return;
  }
  // Cues from workers start on the player's thread, in the order they were asked for.
  QMetaObject::invokeMethod(
      this, [this, copy] { PlayHere(copy); }, Qt::QueuedConnection);
}

void SoundEffectCuePlayer::PlayHere(const std::string& name) {
  std::error_code ec;
  const std::filesystem::path cwd = std::filesystem::current_path(ec);
  const std::string path = FindCueFile(name, ec ? std::string() : cwd.string(), dataFolder_);
  if (current_) current_->stop();
  current_ = nullptr;
  if (path.empty()) {
    qCDebug(lcCues, "cue %s: not found, beep", name.c_str());
    QApplication::beep();
    return;
  }
  qCDebug(lcCues, "cue %s: %s", name.c_str(), path.c_str());
  current_ = EffectFor(path);
  current_->play();
}

QSoundEffect* SoundEffectCuePlayer::EffectFor(const std::string& path) {
  auto it = effects_.find(path);
  if (it != effects_.end()) return it->second;
  auto* effect = new QSoundEffect(this);
  effect->setSource(QUrl::fromLocalFile(QString::fromStdString(path)));
  // A file that is there but cannot be played sounds like a missing one.
  connect(effect, &QSoundEffect::statusChanged, this, [this, effect] {
    if (effect->status() == QSoundEffect::Error && effect == current_) QApplication::beep();
  });
  effects_.emplace(path, effect);
  return effect;
}

}  // namespace fenrik
