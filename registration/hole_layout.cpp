/*
 * Turns the text a user gives for a punch into a checked HoleLayout, and does the geometry and
 * wording for single holes. ParseHoleLayout tries the built-in table first; otherwise it takes off
 * an optional edge suffix, hands each comma-separated item to ParseHole, then sorts and checks the
 * holes. A failure writes its message to the caller's string, if there is one, and comes back as
 * false or an empty optional.
 */
#include "registration/hole_layout.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "common/texts.h"

namespace fenrik {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDefaultEdgeDistance = 12.7;
constexpr std::size_t kMostHoles = 16;

// The diameter fills both length and width, so length - width is 0 and InsideHole and HoleArea
// need no test of the shape.
HoleGeometry Round(double d, double at) { return {HoleShape::kRound, d, d, at}; }
HoleGeometry Slot(double l, double w, double at) { return {HoleShape::kSlot, l, w, at}; }

std::string Lower(std::string_view s) {
  std::string out(s);
  // tolower is undefined for negative values, which a plain char above 127 may be, hence the cast.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// A plain decimal number (no exponent, no hex, no inf): what a person writes for millimetres.
bool ParseMm(std::string_view s, double lo, double hi, double& out) {
  s = Trim(s);
  if (s.empty() || s.size() > 32) return false;
  std::size_t i = (s[0] == '+' || s[0] == '-') ? 1 : 0;
  bool digit = false, dot = false;
  for (std::size_t k = i; k < s.size(); ++k) {
    if (std::isdigit(static_cast<unsigned char>(s[k]))) {
      digit = true;
    } else if (s[k] == '.' && !dot) {
      dot = true;
    } else {
      return false;
    }
  }
  // Turns down text with a sign or point but no digit, such as "-.".
  if (!digit) return false;
  // strtod needs a terminating zero, which a view does not promise.
  const std::string text(s);
  out = std::strtod(text.c_str(), nullptr);
  // `out` is already overwritten when the range test fails, so callers may use it only on true.
  return out >= lo && out <= hi;
}

// The constant false lets ParseHole report and return in one statement.
bool Fail(std::string* error, TextId id, std::initializer_list<std::string_view> args = {}) {
  if (error) *error = SystemText(id, args);
  return false;
}

bool ParseHole(std::string_view item, HoleGeometry& hole, std::string* error) {
  item = Trim(item);
  const std::string written(item);
  const std::size_t at = item.find('@');
  if (at == std::string_view::npos) return Fail(error, TextId::kHoleNoAt, {written});
  std::string_view head = Trim(item.substr(0, at));
  const std::string_view where = item.substr(at + 1);
  const std::size_t space = head.find(' ');
  if (space == std::string_view::npos) return Fail(error, TextId::kHoleNoShape, {written});
  const std::string kind = Lower(head.substr(0, space));
  const std::string_view size = Trim(head.substr(space + 1));
  constexpr double kMinSize = 0.5, kMaxSize = 50, kMaxOffset = 500;
  if (!ParseMm(where, -kMaxOffset, kMaxOffset, hole.offset))
    return Fail(error, TextId::kHoleBadOffset, {written});
  if (kind == "round") {
    double d = 0;
    if (!ParseMm(size, kMinSize, kMaxSize, d))
      return Fail(error, TextId::kHoleBadDiameter, {written});
    hole.shape = HoleShape::kRound;
    hole.length = hole.width = d;
    return true;
  }
  if (kind == "slot") {
    // Lowering keeps every position, so x also indexes `size`: "12.7X3.2" gives 4.
    const std::size_t x = Lower(size).find('x');
    double l = 0, w = 0;
    if (x == std::string_view::npos || !ParseMm(size.substr(0, x), kMinSize, kMaxSize, l) ||
        !ParseMm(size.substr(x + 1), kMinSize, kMaxSize, w))
      return Fail(error, TextId::kHoleBadSlotSize, {written});
    // A width above the length would make the flat part negative; equal values pass and describe a
    // disc.
    if (w > l) return Fail(error, TextId::kHoleSlotAcross, {written});
    hole.shape = HoleShape::kSlot;
    hole.length = l;
    hole.width = w;
    return true;
  }
  return Fail(error, TextId::kHoleBadKind, {kind});
}

}  // namespace

const std::vector<HoleLayout>& NamedLayouts() {
  // These entries are returned without the sort and spacing check below, so they must be written
  // in order and well apart.
  static const std::vector<HoleLayout> layouts{
      {"acme", {Slot(12.7, 3.2, -101.6), Round(6.35, 0), Slot(12.7, 3.2, 101.6)}, 12.7},
      {"round", {Round(6.35, -101.6), Round(6.35, 0), Round(6.35, 101.6)}, 12.7},
  };
  return layouts;
}

std::optional<HoleLayout> ParseHoleLayout(std::string_view text, std::string* error) {
  const std::string name = Lower(Trim(text));
  for (const HoleLayout& l : NamedLayouts())
    if (l.name == name) return l;
  if (name.find('@') == std::string::npos) {
    std::string known;
    for (const HoleLayout& l : NamedLayouts()) known += (known.empty() ? "" : ", ") + l.name;
    Fail(error, TextId::kLayoutUnknown, {Trim(text), known});
    return std::nullopt;
  }
  HoleLayout layout;
  layout.name = std::string(Trim(text));
  layout.edgeDistance = kDefaultEdgeDistance;
  std::string_view rest = Trim(text);
  // The suffix comes off before the split at commas, or it would end up in the last hole's offset.
  if (const std::size_t semi = rest.find(';'); semi != std::string_view::npos) {
    const std::string tail = Lower(Trim(rest.substr(semi + 1)));
    if (tail.rfind("edge=", 0) != 0 ||
        !ParseMm(std::string_view(tail).substr(5), 0, 100, layout.edgeDistance)) {
      Fail(error, TextId::kLayoutBadEdge, {tail});
      return std::nullopt;
    }
    rest = rest.substr(0, semi);
  }
  // An empty item between commas fails for lack of '@'; a comma at the very end leaves nothing and
  // ends the loop.
  while (!rest.empty()) {
    const std::size_t comma = rest.find(',');
    HoleGeometry hole;
    if (!ParseHole(rest.substr(0, comma), hole, error)) return std::nullopt;
    layout.holes.push_back(hole);
    if (layout.holes.size() > kMostHoles) {
      Fail(error, TextId::kLayoutTooManyHoles, {std::to_string(kMostHoles)});
      return std::nullopt;
    }
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
  }
  if (layout.holes.size() < 2) {
    Fail(error, TextId::kLayoutTooFewHoles);
    return std::nullopt;
  }
  // Holes may be typed in any order; sorting also makes it enough to compare neighbours below.
  std::sort(layout.holes.begin(), layout.holes.end(),
            [](const HoleGeometry& a, const HoleGeometry& b) { return a.offset < b.offset; });
  for (std::size_t i = 1; i < layout.holes.size(); ++i) {
    const HoleGeometry &a = layout.holes[i - 1], &b = layout.holes[i];
    // Neighbours need 1 mm of paper between them: round 6.35 holes at 0 and 7 fail, as 7 < 7.35.
    // Equal offsets fail too.
    if (b.offset - a.offset < (a.length + b.length) / 2 + 1) {
      Fail(error, TextId::kLayoutHolesTouch, {std::to_string(a.offset), std::to_string(b.offset)});
      return std::nullopt;
    }
  }
  return layout;
}

bool InsideHole(const HoleGeometry& h, double u, double v) {
  const double r = h.width / 2;
  const double straight = std::max(0.0, (h.length - h.width) / 2);  // half the flat part
  // Beside the flat part du is 0 and only v counts; beyond it, distance is taken from the end's
  // centre. For a 12.7x3.2 slot, straight is 4.75, so (6, 0.5) gives 1.5625 + 0.25 <= 2.56,
  // inside.
  const double du = std::max(0.0, std::abs(u) - straight);
  return du * du + v * v <= r * r;
}

double HoleArea(const HoleGeometry& h) {
  const double r = h.width / 2;
  // The two rounded ends make one disc and the rest is a rectangle: 12.7x3.2 gives about 8.04 +
  // 30.4 = 38.44.
  return kPi * r * r + (h.length - h.width) * h.width;
}

std::string DescribeHole(const HoleGeometry& h) {
  const auto number = [](const char* format, double mm) {
    char text[32];
    std::snprintf(text, sizeof text, format, mm);
    return std::string(text);
  };
  // Two decimals keep a diameter such as 6.35 from being rounded to a tenth.
  if (h.shape == HoleShape::kRound)
    return SystemText(TextId::kRoundHole, {number("%.2f", h.length), number("%+.1f", h.offset)});
  return SystemText(TextId::kSlotHole,
                    {number("%.1f", h.length), number("%.1f", h.width), number("%+.1f", h.offset)});
}

}  // namespace fenrik
