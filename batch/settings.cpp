/*
 * Carries the options between the Settings record and the profile, and applies what a reset or a
 * choice of output type does to them. LoadSettings fills missing keys from DefaultSettings, which
 * shares SetResetValues with ResetSettings; StoreSettings writes the keys back, and SaveSettings
 * wraps it in a load and a save of the file. Colours live in two places, the record and
 * WorkingColors: storing copies the working set over the record's, while ChooseOutputType
 * exchanges them through SwapOutputTypeColors.
 */
#include "batch/settings.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "batch/profile.h"
#include "common/limits.h"
#include "imaging/output_type.h"

namespace fenrik {
namespace {

constexpr char kDefaultTemplate[] = "a???.bmp";
constexpr char kDefaultInputFolder[] = "./";

// The defaults apply to each component by itself, so a profile with one of the three keys mixes it
// with two default components. A stored 300 loads as 44, and -1 as 255.
ColorRef ColorFrom(const Profile& p, const char* r, const char* g, const char* b, int dr, int dg,
                   int db) {
  // Each component contributes its low 8 bits only.
  return MakeColorRef(static_cast<std::uint8_t>(p.GetInt("DrawColor", r, dr)),
                      static_cast<std::uint8_t>(p.GetInt("DrawColor", g, dg)),
                      static_cast<std::uint8_t>(p.GetInt("DrawColor", b, db)));
}

// Whatever is assigned here changes on a reset as well as on a first start; a field that a reset
// must keep has to get its first value elsewhere, as the output folder does in DefaultSettings.
void SetResetValues(Settings& s) {
  s.nameTemplate = kDefaultTemplate;
  s.startNo = 0;
  s.sameNameAsInput = false;
  // Type 2 is one of the BMP types, which agrees with the ending of the default template; change
  // the two together.
  s.outputType = 2;
  s.noProcessing = false;
  s.rotate = false;
  s.thinMainLine = false;
  s.thinBoundaryLine = true;
  s.makeMask = false;
  s.maskOnBlack = false;
  s.maskSuffix = kDefaultMaskSuffix;
  s.thresholdRed = s.thresholdGreen = s.thresholdBlue = 200;
  s.mainLineColor = MakeColorRef(0, 0, 1);
  s.boundaryLineColor = MakeColorRef(255, 0, 0);
  s.backgroundColor = MakeColorRef(255, 255, 255);
}

// Finds `lower`, else its upper-case form.
std::size_t FindEither(std::string_view text, std::string_view lower) {
  // Mixed case such as "Bmp" is not found, since just the all-lower and all-upper forms are tried.
  // A lower-case match wins even when an upper-case one stands earlier in the text.
  const auto at = text.find(lower);
  if (at != std::string_view::npos) return at;
  std::string upper(lower);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text.find(upper);
}

}  // namespace

Settings DefaultSettings() {
  Settings s;
  SetResetValues(s);
  s.outputFolder = HomeFolder();
  return s;
}

Settings LoadSettings(const Profile& p) {
  const Settings d = DefaultSettings();
  Settings s;
  s.outputFolder = p.GetString("Output", "Folder", d.outputFolder);
  s.nameTemplate = p.GetString("Output", "Name", d.nameTemplate);
  s.startNo = p.GetInt("Output", "StartNo", d.startNo);
  s.sameNameAsInput = p.GetInt("Output", "Samename", d.sameNameAsInput ? 1 : 0) == 1;
  s.outputType = p.GetInt("Output", "Outtype", d.outputType);
  // Whatever the key's name suggests, 1 turns input from files on; StoreSettings writes it in the
  // same sense.
  s.inputFromFiles = p.GetInt("Input", "Twain", d.inputFromFiles ? 1 : 0) == 1;
  s.noProcessing = p.GetInt("Process", "Change3", d.noProcessing ? 1 : 0) == 1;
  s.rotate = p.GetInt("Process", "Roll", d.rotate ? 1 : 0) == 1;
  s.thinMainLine = p.GetInt("Process", "MainLine", d.thinMainLine ? 1 : 0) == 1;
  // This flag is on by default, so a missing key leaves it on, but a stored 2 fails the comparison
  // and loads as off.
  s.thinBoundaryLine = p.GetInt("Process", "SubLine", d.thinBoundaryLine ? 1 : 0) == 1;
  s.makeMask = p.GetInt("Process", "Mask", d.makeMask ? 1 : 0) == 1;
  s.maskOnBlack = p.GetInt("Process", "MaskRevers", d.maskOnBlack ? 1 : 0) == 1;
  s.maskSuffix = p.GetString("Process", "MaskName", d.maskSuffix);
  s.thresholdRed = p.GetInt("Process", "Red", d.thresholdRed);
  s.thresholdGreen = p.GetInt("Process", "Green", d.thresholdGreen);
  s.thresholdBlue = p.GetInt("Process", "Blue", d.thresholdBlue);
  // These literal defaults repeat the colours of SetResetValues instead of coming from `d`. Change
  // both together, or a missing key and a reset would give different colours.
  s.mainLineColor = ColorFrom(p, "MainRed", "MainGreen", "MainBlue", 0, 0, 1);
  s.boundaryLineColor = ColorFrom(p, "SubRed", "SubGreen", "SubBlue", 255, 0, 0);
  s.backgroundColor = ColorFrom(p, "BGRed", "BGGreen", "BGBlue", 255, 255, 255);
  s.lastScan.device = p.GetString("Scan", "Device", "");
  s.lastScan.mode = p.GetString("Scan", "Mode", "");
  s.lastScan.depth = p.GetInt("Scan", "Depth", 0);
  s.lastScan.resolution = p.GetInt("Scan", "Resolution", 0);
  s.lastScan.source = p.GetString("Scan", "Source", "");
  s.registration = LoadRegisterSettings(p);
  return s;
}

// Reports and changes nothing: LoadSettings does not consult it, and out-of-range values still
// load. A new number key has to be given a row in the table to be checked, and the warnings come
// in the table's order.
std::vector<ProfileValueWarning> CheckProfileValues(const Profile& p) {
  struct Range {
    const char* section;
    const char* key;
    int low, high;
  };
  static const Range kRanges[] = {
      {"Output", "StartNo", 0, 32000},    {"Output", "Samename", 0, 1},
      {"Output", "Outtype", 0, 6},        {"Input", "Twain", 0, 1},
      {"Process", "Change3", 0, 1},       {"Process", "Roll", 0, 1},
      {"Process", "MainLine", 0, 1},      {"Process", "SubLine", 0, 1},
      {"Process", "Mask", 0, 1},          {"Process", "MaskRevers", 0, 1},
      {"Process", "Red", 0, 255},         {"Process", "Green", 0, 255},
      {"Process", "Blue", 0, 255},        {"DrawColor", "MainRed", 0, 255},
      {"DrawColor", "MainGreen", 0, 255}, {"DrawColor", "MainBlue", 0, 255},
      {"DrawColor", "SubRed", 0, 255},    {"DrawColor", "SubGreen", 0, 255},
      {"DrawColor", "SubBlue", 0, 255},   {"DrawColor", "BGRed", 0, 255},
      {"DrawColor", "BGGreen", 0, 255},   {"DrawColor", "BGBlue", 0, 255},
  };
  std::vector<ProfileValueWarning> warnings;
  for (const Range& r : kRanges) {
    const auto value = p.GetWhole(r.section, r.key);
    // A missing key is no mistake, since loading gives it the default.
    if (!value) continue;
    // A whole number as written: optional spaces, an optional sign, digits, nothing after.
    std::string_view v = *value;
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
    // The sign is dropped for the digit test alone; `v` keeps it for the conversion, so "-5"
    // counts as a whole number and is then reported by the range test.
    std::string_view digits = v;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-'))
      digits.remove_prefix(1);
    // Nine digits at most keep the number within a 32-bit int, as 999999999 still fits. The limit
    // counts leading zeros, so "0000000001" is reported although its value is 1. A lone sign or
    // blank text has no digits and is reported too.
    const bool whole = !digits.empty() && digits.size() <= 9 &&
                       digits.find_first_not_of("0123456789") == std::string_view::npos;
    const int n = whole ? ProfileIntFromText(v) : 0;
    if (!whole || n < r.low || n > r.high)
      warnings.push_back({r.section, r.key, std::string(*value), r.low, r.high});
  }
  return warnings;
}

std::string LoadWorkingFolder(const Profile& p) {
  return p.GetString("Input", "Folder", kDefaultInputFolder);
}

void StoreSettings(Settings& s, const WorkingColors& w, const std::string& workingFolder,
                   Profile& p) {
  // The colour keys below are written from the record, so the working colours must be copied in
  // first. The caller's record keeps them afterwards.
  s.mainLineColor = w.mainLine;
  s.boundaryLineColor = w.boundaryLine;
  s.backgroundColor = w.background;
  p.SetString("Output", "Folder", CutAtCharacter(s.outputFolder, kMaxPathBytes));
  p.SetString("Output", "Name", CutAtCharacter(s.nameTemplate, kMaxPathBytes));
  p.SetInt("Output", "StartNo", s.startNo);
  p.SetInt("Output", "Samename", s.sameNameAsInput ? 1 : 0);
  p.SetInt("Output", "Outtype", s.outputType);
  p.SetInt("Input", "Twain", s.inputFromFiles ? 1 : 0);
  p.SetInt("Process", "Change3", s.noProcessing ? 1 : 0);
  p.SetInt("Process", "Roll", s.rotate ? 1 : 0);
  p.SetInt("Process", "MainLine", s.thinMainLine ? 1 : 0);
  p.SetInt("Process", "SubLine", s.thinBoundaryLine ? 1 : 0);
  p.SetInt("Process", "Mask", s.makeMask ? 1 : 0);
  p.SetInt("Process", "MaskRevers", s.maskOnBlack ? 1 : 0);
  p.SetString("Process", "MaskName", CutAtCharacter(s.maskSuffix, kMaxPathBytes));
  p.SetInt("Process", "Red", s.thresholdRed);
  p.SetInt("Process", "Green", s.thresholdGreen);
  p.SetInt("Process", "Blue", s.thresholdBlue);
  p.SetInt("DrawColor", "MainRed", RedOf(s.mainLineColor));
  p.SetInt("DrawColor", "MainGreen", GreenOf(s.mainLineColor));
  p.SetInt("DrawColor", "MainBlue", BlueOf(s.mainLineColor));
  p.SetInt("DrawColor", "SubRed", RedOf(s.boundaryLineColor));
  p.SetInt("DrawColor", "SubGreen", GreenOf(s.boundaryLineColor));
  p.SetInt("DrawColor", "SubBlue", BlueOf(s.boundaryLineColor));
  p.SetInt("DrawColor", "BGRed", RedOf(s.backgroundColor));
  p.SetInt("DrawColor", "BGGreen", GreenOf(s.backgroundColor));
  p.SetInt("DrawColor", "BGBlue", BlueOf(s.backgroundColor));
  // A cut folder would name another place: a folder too long to store keeps the old entry.
  if (!workingFolder.empty() && workingFolder.size() <= kMaxPathBytes)
    p.SetString("Input", "Folder", workingFolder);
  // Written once a sheet has been scanned; names too long for the profile are not remembered.
  const ScanMemory& scan = s.lastScan;
  // The five keys are stored together or not at all: one name that is too long leaves the earlier
  // scan's entries whole, rather than mixing two scans.
  if (!scan.device.empty() && scan.device.size() <= kMaxPathBytes &&
      scan.mode.size() <= kMaxPathBytes && scan.source.size() <= kMaxPathBytes) {
    p.SetString("Scan", "Device", scan.device);
    p.SetString("Scan", "Mode", scan.mode);
    p.SetInt("Scan", "Depth", scan.depth);
    p.SetInt("Scan", "Resolution", scan.resolution);
    p.SetString("Scan", "Source", scan.source);
  }
  StoreRegisterSettings(s.registration, p);
}

Result SaveSettings(const std::string& path, Settings& s, const WorkingColors& w,
                    const std::string& workingFolder) {
  // The old profile is read first because StoreSettings skips some keys, such as a working folder
  // that is too long, and their entries would be lost from an empty one. A failed read returns
  // before anything is written.
  Profile p;
  if (Loaded<ProfileFound> loaded = p.Load(path); !loaded.ok()) return std::move(loaded.result);
  StoreSettings(s, w, workingFolder, p);
  return p.Save(path);
}

void ResetSettings(Settings& s, WorkingColors& w) {
  SetResetValues(s);
  // Taken from the record after it has been reset, so the two sets of colours start out equal.
  w = {s.mainLineColor, s.boundaryLineColor, s.backgroundColor};
}

void SwapOutputTypeColors(int outputType, Settings& s, WorkingColors& w) {
  if (outputType == 0) {
    // The record serves as the store for the user's colours while type 0 is chosen: a blue main
    // line moves into the record, black is shown, and choosing type 1 later copies the blue back.
    s.mainLineColor = w.mainLine;
    s.boundaryLineColor = w.boundaryLine;
    s.backgroundColor = w.background;
    w = kOrviaColors;
  } else if (outputType >= 1 && outputType <= 6) {
    w = {s.mainLineColor, s.boundaryLineColor, s.backgroundColor};
  }
}

std::string OrviaTemplate(std::string_view t) {
  const char first = t.empty() ? 'A' : t[0];
  const bool letter = (first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z');
  return std::string(1, letter ? first : 'A') + "???.orp";
}

std::string RewriteTemplateExtension(std::string_view t, int outputType) {
  const OutputTypeInfo* type = FindOutputType(outputType);
  if (!type) return std::string(t);
  const std::string_view e = type->extension;
  // The extension counts wherever it stands, not just at the end, and the template then comes back
  // unchanged, without being cut to length.
  if (FindEither(t, e) != std::string_view::npos) return std::string(t);
  // Another type's extension is replaced where it stands.
  std::size_t at = std::string_view::npos;
  // The first extension in the list's order that is found decides the place, even if another
  // stands further left.
  for (const std::string_view other : ImageExtensions())
    if (at == std::string_view::npos && other != e) at = FindEither(t, other);
  // Without a known extension the new one is appended to the whole template. Otherwise the old
  // extension goes, along with anything after it.
  if (at == std::string_view::npos) at = t.size();
  // Keep the extension whole: what has to go to stay within 259 bytes goes before it.
  const std::string_view head = CutAtCharacter(t.substr(0, at), kMaxPathBytes - e.size());
  return std::string(head) + std::string(e);
}

bool ChooseOutputType(int outputType, Settings& s, WorkingColors& w) {
  // Tested before the first assignment, so a refused type leaves both the record and the working
  // colours untouched.
  if (outputType < 0 || outputType > 6) return false;
  s.outputType = outputType;
  SwapOutputTypeColors(outputType, s, w);
  if (outputType == 0) {
    s.noProcessing = false;
    s.makeMask = true;
    s.maskOnBlack = false;
    s.maskSuffix.clear();
    // Of the old template at most the first letter survives, so choosing another type later does
    // not bring the earlier name back.
    s.nameTemplate = OrviaTemplate(s.nameTemplate);
  } else {
    // Set on every choice of types 1 to 6, even from one of them to another, so a suffix the user
    // typed is replaced.
    s.maskSuffix = kDefaultMaskSuffix;
    s.nameTemplate = RewriteTemplateExtension(s.nameTemplate, outputType);
  }
  return true;
}

}  // namespace fenrik
