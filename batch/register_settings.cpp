/*
 * Moves the peg-hole settings between the profile and the job. Loading takes the texts as they
 * stand and checks nothing, so that a bad value can be shown and stored again. RegisterParamsFor
 * does the checking, and stops at the first value it cannot use.
 */
#include "batch/register_settings.h"

#include <cstdlib>
#include <string>
#include <utility>

#include "batch/profile.h"
#include "common/texts.h"

namespace fenrik {
namespace {

constexpr char kSection[] = "Register";

// Carries default parameters, so a half-filled set does not leave RegisterParamsFor with a
// failure.
Loaded<RegisterParams> Unusable(std::string why) {
  return {{}, Result::Failure(Status::kBadInput, "registration", std::move(why))};
}

}  // namespace

// "12.5", ".5" and "5." pass. "." fails for want of a digit, and "-2" and "1e3" fail at the sign
// and the letter. `out` is written even when the number is refused for being over 2000, so it
// counts only when true is returned.
bool ParseMillimetres(const std::string& text, double& out) {
  if (text.empty() || text.size() > 16) return false;
  bool dot = false, digit = false;
  for (char c : text) {
    if (c >= '0' && c <= '9')
      digit = true;
    else if (c == '.' && !dot)
      dot = true;
    else
      return false;
  }
  out = std::strtod(text.c_str(), nullptr);
  return digit && out <= 2000;
}

RegisterSettings LoadRegisterSettings(const Profile& p) {
  RegisterSettings s;
  s.layout = p.GetString(kSection, "Layout", "");
  s.edge = p.GetString(kSection, "Edge", "top");
  // Any text other than exactly "refuse" means leaving the sheet as scanned.
  s.refuse = p.GetString(kSection, "OnFailure", "leave") == "refuse";
  s.dpi = p.GetInt(kSection, "Dpi", 0);
  s.targetX = p.GetString(kSection, "TargetX", "");
  s.targetY = p.GetString(kSection, "TargetY", "");
  return s;
}

void StoreRegisterSettings(const RegisterSettings& s, Profile& p) {
  // Has looks at the loaded values. A layout cleared by the user is still written, or Save would
  // carry the old one over from the loaded file.
  if (s.layout.empty() && !p.Has(kSection, "Layout")) return;
  p.SetString(kSection, "Layout", s.layout);
  p.SetString(kSection, "Edge", s.edge);
  p.SetString(kSection, "OnFailure", s.refuse ? "refuse" : "leave");
  p.SetInt(kSection, "Dpi", s.dpi);
  p.SetString(kSection, "TargetX", s.targetX);
  p.SetString(kSection, "TargetY", s.targetY);
}

Loaded<RegisterParams> RegisterParamsFor(const RegisterSettings& s) {
  RegisterParams p;
  // With registration off the other values are not checked, so a bad edge or resolution refuses
  // nothing.
  if (s.layout.empty()) return {p, {}};
  std::string why;
  const auto layout = ParseHoleLayout(s.layout, &why);
  if (!layout) return Unusable(std::move(why));
  p.enabled = true;
  p.layout = *layout;
  if (!ParseSheetEdge(s.edge, p.edge))
    return Unusable(SystemText(TextId::kRegisterBadEdge, {s.edge}));
  p.onFailure = s.refuse ? RegisterFailure::kRefuse : RegisterFailure::kLeave;
  if (s.dpi < 0 || s.dpi > 9600)
    return Unusable(SystemText(TextId::kRegisterBadDpi, {std::to_string(s.dpi)}));
  p.dpi = s.dpi;
  // True when just one of the two is given; the pair then counts as an error rather than taking 0
  // for the other.
  if (s.targetX.empty() != s.targetY.empty())
    return Unusable(std::string(SystemText(TextId::kRegisterHalfTarget)));
  if (!s.targetX.empty()) {
    if (!ParseMillimetres(s.targetX, p.targetX) || !ParseMillimetres(s.targetY, p.targetY))
      return Unusable(SystemText(TextId::kRegisterBadTarget, {s.targetX, s.targetY}));
    p.hasTarget = true;
  }
  return {p, {}};
}

}  // namespace fenrik
