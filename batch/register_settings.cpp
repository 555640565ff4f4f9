#include "batch/register_settings.h"

#include <cstdlib>

#include "batch/profile.h"

namespace fenrik {
namespace {

constexpr char kSection[] = "Register";

bool Fail(std::string* error, std::string why) {
  if (error) *error = std::move(why);
  return false;
}

}  // namespace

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
  s.refuse = p.GetString(kSection, "OnFailure", "leave") == "refuse";
  s.dpi = p.GetInt(kSection, "Dpi", 0);
  s.targetX = p.GetString(kSection, "TargetX", "");
  s.targetY = p.GetString(kSection, "TargetY", "");
  return s;
}

void StoreRegisterSettings(const RegisterSettings& s, Profile& p) {
  if (s.layout.empty() && !p.Has(kSection, "Layout")) return;
  p.SetString(kSection, "Layout", s.layout);
  p.SetString(kSection, "Edge", s.edge);
  p.SetString(kSection, "OnFailure", s.refuse ? "refuse" : "leave");
  p.SetInt(kSection, "Dpi", s.dpi);
  p.SetString(kSection, "TargetX", s.targetX);
  p.SetString(kSection, "TargetY", s.targetY);
}

std::optional<RegisterParams> RegisterParamsFor(const RegisterSettings& s, std::string* error) {
  RegisterParams p;
  if (s.layout.empty()) return p;
  const auto layout = ParseHoleLayout(s.layout, error);
  if (!layout) return std::nullopt;
  p.enabled = true;
  p.layout = *layout;
  if (!ParseSheetEdge(s.edge, p.edge)) {
    Fail(error, "\"" + s.edge + "\" is no edge (top, bottom, left, right or find)");
    return std::nullopt;
  }
  p.onFailure = s.refuse ? RegisterFailure::kRefuse : RegisterFailure::kLeave;
  if (s.dpi < 0 || s.dpi > 9600) {
    Fail(error, "a resolution of " + std::to_string(s.dpi) + " dpi cannot be used (1 to 9600)");
    return std::nullopt;
  }
  p.dpi = s.dpi;
  if (s.targetX.empty() != s.targetY.empty()) {
    Fail(error, "a target position needs both TargetX and TargetY");
    return std::nullopt;
  }
  if (!s.targetX.empty()) {
    if (!ParseMillimetres(s.targetX, p.targetX) || !ParseMillimetres(s.targetY, p.targetY)) {
      Fail(error, "the target position \"" + s.targetX + "\", \"" + s.targetY +
                      "\" is not two distances in mm");
      return std::nullopt;
    }
    p.hasTarget = true;
  }
  return p;
}

}  // namespace fenrik
