#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "batch/register_settings.h"
#include "common/result.h"
#include "imaging/dib.h"

namespace fenrik {

// The scan dialog's choices at the last scan, so that the next run's dialog opens on them: a
// section of the profile of its own ("Scan"). Empty and 0 until a sheet has been scanned, as
// older profiles, which lack the section, give them.
struct ScanMemory {
  std::string device;  // the SANE name
  std::string mode;    // as the device names it
  int depth = 0;
  int resolution = 0;  // dpi
  std::string source;
  bool operator==(const ScanMemory&) const = default;
};

// Every persistent option of the main window, in the profile's terms. The profile keeps the flags
// as 0 or 1; a flag is on only when the profile holds 1.
struct Settings {
  std::string outputFolder;
  std::string nameTemplate;
  std::string maskSuffix;
  int startNo = 0;
  bool noProcessing = false;
  bool rotate = false;
  bool thinMainLine = false;
  bool thinBoundaryLine = false;
  bool makeMask = false;
  bool maskOnBlack = false;
  int thresholdRed = 0;
  int thresholdGreen = 0;
  int thresholdBlue = 0;
  ColorRef mainLineColor = 0;
  ColorRef boundaryLineColor = 0;
  ColorRef backgroundColor = 0;
  bool inputFromFiles = false;
  bool sameNameAsInput = false;
  std::string filePickerFolder;  // never stored in the profile
  int outputType = 0;
  ScanMemory lastScan;            // kept by reset
  RegisterSettings registration;  // peg-hole registration; its own dialog, kept by reset
};

// What the swatches show and every job receives.
struct WorkingColors {
  ColorRef mainLine = 0;
  ColorRef boundaryLine = 0;
  ColorRef background = 0;
  bool operator==(const WorkingColors&) const = default;
};

// The fixed colours of output type 0: black, red, white.
inline constexpr WorkingColors kOrviaColors{MakeColorRef(0, 0, 0), MakeColorRef(255, 0, 0),
                                            MakeColorRef(255, 255, 255)};

// The mask suffix of a first start, of the reset and of choosing a BMP or PNG type.
inline constexpr char kDefaultMaskSuffix[] = "_m";

class Profile;

// The values a first start and the reset button give; the output folder is the user's home folder.
Settings DefaultSettings();

// Every key but Input/Folder, missing keys giving the defaults; colours from their three keys, each
// cut to its low 8 bits. The file-picker folder starts empty.
Settings LoadSettings(const Profile& profile);
// Input/Folder, "./" when missing.
std::string LoadWorkingFolder(const Profile& profile);

// Record colours := working colours, then every key in the profile's order into `profile`, then
// the working folder as Input/Folder (left out when it does not fit its 259 bytes), then the
// last scan's section once there has been a scan, then registration's once it has been set up.
void StoreSettings(Settings& settings, const WorkingColors& working,
                   const std::string& workingFolder, Profile& profile);
// StoreSettings over what `path` holds, written whole and renamed into place. The profile's
// failure to read or write (Profile::Load, Profile::Save); the old profile then stays as it was.
Result SaveSettings(const std::string& path, Settings& settings, const WorkingColors& working,
                    const std::string& workingFolder);

// The reset values, leaving the output folder, input-from-files and file-picker folder alone;
// working colours := the reset colours.
void ResetSettings(Settings& settings, WorkingColors& working);

// The colour swap of an output-type choice: type 0 keeps the working colours in the record and
// takes the fixed colours; types 1 to 6 take the record's colours back.
void SwapOutputTypeColors(int outputType, Settings& settings, WorkingColors& working);

// "X???.orp" after choosing type 0: X is the template's first character when it is an ASCII
// letter, else 'A'.
std::string OrviaTemplate(std::string_view nameTemplate);
// The extension rewrite after choosing a BMP (1..3) or PNG (4..6) type; at most 259 bytes, the
// new extension kept whole.
std::string RewriteTemplateExtension(std::string_view nameTemplate, int outputType);

// Everything choosing an output type does to the record and the working colours, as the window
// does it: type 0 fixes no processing off, mask on, black ground off, empties the suffix, swaps in
// the fixed colours and rewrites the template; types 1 to 6 give back the record's colours, the
// suffix "_m" and the matching extension. Other types change nothing and give false.
bool ChooseOutputType(int outputType, Settings& settings, WorkingColors& working);

// A profile value that is no whole number in its key's range: the window and the tool take such
// a value by the profile rules (its leading digits, or the default), but say so.
struct ProfileValueWarning {
  std::string section, key, value;
  int low = 0, high = 0;
};
std::vector<ProfileValueWarning> CheckProfileValues(const Profile& profile);

}  // namespace fenrik
