#pragma once

#include <string>

#include "imaging/dib.h"

namespace fenrik {

// Every persistent option of the main window, in the profile's terms.
struct Settings {
  std::string outputFolder;
  std::string nameTemplate;
  std::string maskSuffix;
  int startNo = 0;
  int noProcessing = 0;
  int rotate = 0;
  int thinMainLine = 0;
  int thinBoundaryLine = 0;
  int makeMask = 0;
  int maskOnBlack = 0;
  int thresholdRed = 0;
  int thresholdGreen = 0;
  int thresholdBlue = 0;
  ColorRef mainLineColor = 0;
  ColorRef boundaryLineColor = 0;
  ColorRef backgroundColor = 0;
  int inputFromFiles = 0;
  int sameNameAsInput = 0;
  std::string filePickerFolder;  // never stored in the profile
  int outputType = 0;
};

// What the swatches show and every job receives.
struct WorkingColors {
  ColorRef mainLine = 0;
  ColorRef boundaryLine = 0;
  ColorRef background = 0;
};

// The fixed colours of output type 0: black, red, white.
inline constexpr WorkingColors kOrviaColors{MakeColorRef(0, 0, 0), MakeColorRef(255, 0, 0),
                                            MakeColorRef(255, 255, 255)};

}  // namespace fenrik
