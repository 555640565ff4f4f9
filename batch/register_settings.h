#pragma once

#include <string>

#include "common/result.h"
#include "registration/register_sheet.h"

namespace fenrik {

class Profile;

// Peg-hole registration as the profile keeps it: a section of its own ("Register"). An empty
// layout is registration off, as older profiles, which lack the section, give it.
struct RegisterSettings {
  std::string layout;        // a named layout or custom holes (registration/hole_layout.h)
  std::string edge = "top";  // top, bottom, left, right or find
  bool refuse = false;  // a sheet whose holes cannot be had is not processed (else: as scanned)
  int dpi = 0;          // for sheets that state no resolution; 0: none
  std::string targetX, targetY;  // mm from the top-left corner; both empty: the layout's place
  bool operator==(const RegisterSettings&) const = default;
};

RegisterSettings LoadRegisterSettings(const Profile& profile);
// Writes the section once registration has been set up (a layout chosen, now or before), so that
// a profile that never used it stays as it was.
void StoreRegisterSettings(const RegisterSettings& settings, Profile& profile);

// A target coordinate in millimetres as a person writes it: digits with one optional point, no
// sign, at most 2000.
bool ParseMillimetres(const std::string& text, double& out);

// The job's parameters; a bad input, with what cannot be used as its reason, when a value cannot
// be used. An empty layout gives registration off.
Loaded<RegisterParams> RegisterParamsFor(const RegisterSettings& settings);

}  // namespace fenrik
