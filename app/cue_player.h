#pragma once

#include <QObject>
#include <map>
#include <string>
#include <string_view>

class QSoundEffect;

namespace fenrik {

// Starts a voice cue by its bare file name and returns at once. Callable from any thread.
class CuePlayer {
 public:
  virtual ~CuePlayer() = default;
  virtual void Play(std::string_view name) = 0;
};

// Where a bare cue name is found, as the platform's sound call looks: the working folder first,
// then the program's data folder. Empty when neither holds a file of that name.
std::string FindCueFile(std::string_view name, const std::string& workingFolder,
                        const std::string& dataFolder);

// The folder that holds the eight cues: data/ next to the executable (the build folder), else
// the installed share/fenrik, found relative to the executable. Empty when neither exists.
std::string ProgramDataFolder();

// The program's one player: one preloaded sound effect per cue file, a new cue stopping the one
// still playing, the desktop's beep for a cue that cannot be found or decoded.
class SoundEffectCuePlayer : public QObject, public CuePlayer {
  Q_OBJECT
 public:
  explicit SoundEffectCuePlayer(std::string dataFolder = ProgramDataFolder(),
                                QObject* parent = nullptr);
  ~SoundEffectCuePlayer() override;
  void Play(std::string_view name) override;

 private:
  void PlayHere(const std::string& name);
  QSoundEffect* EffectFor(const std::string& path);

  std::string dataFolder_;
  std::map<std::string, QSoundEffect*> effects_;  // by file path, children of this
  QSoundEffect* current_ = nullptr;
};

}  // namespace fenrik
