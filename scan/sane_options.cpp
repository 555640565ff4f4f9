/*
 * Reads and writes SANE options by name on an open device handle, and turns them into lists a
 * dialog can offer. FindOption walks the backend's option table, and the readers check its Found
 * through Usable before they use the descriptor. ReadScanChoices pairs the values a device allows
 * with its current one; ApplyScanChoices sends a choice back through SetScanOption, which checks
 * the text against the descriptor before it calls the backend. No descriptor is kept between
 * calls, because setting one option may change the others.
 */
#include "scan/sane_options.h"

#include <sane/sane.h>
#include <sane/saneopts.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>

#include "common/texts.h"

namespace fenrik {
namespace {

// The pair stays at -1 and null when the option is missing, so a null desc is the test for "not
// found".
struct Found {
  SANE_Int index = -1;
  const SANE_Option_Descriptor* desc = nullptr;
};

Found FindOption(SANE_Handle h, std::string_view name) {
  SANE_Int count = 0;
  // Option 0 holds the number of options, itself included, which is why the walk below starts at 1
  // and stops before count.
  if (sane_control_option(h, 0, SANE_ACTION_GET_VALUE, &count, nullptr) != SANE_STATUS_GOOD)
    return {};
  for (SANE_Int i = 1; i < count; ++i) {
    const SANE_Option_Descriptor* d = sane_get_option_descriptor(h, i);
    // Descriptors may come without a name, so that is tested before the comparison.
    if (d && d->name && name == d->name) return {i, d};
  }
  return {};
}

// An inactive option exists but has no meaning under the current settings, so its value must not
// be read or set.
bool Usable(const Found& f) { return f.desc && SANE_OPTION_IS_ACTIVE(f.desc->cap); }

// Edit distance (insert, delete, replace, each costing 1) kept in a single row instead of a full
// table. "mode" to "made" gives 1; two swapped letters cost 2.
std::size_t Distance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    // Holds the previous row's value at j - 1, which the write to row[j] would otherwise have
    // destroyed.
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = up;
    }
  }
  return row[b.size()];
}

// The device's option names nearest to a mistyped one: a name it is the last or first part of
// ("x" for "br-x"), or one a typo or two away; at most three, nearest first.
std::string NearestOptions(SANE_Handle h, std::string_view name) {
  SANE_Int count = 0;
  if (sane_control_option(h, 0, SANE_ACTION_GET_VALUE, &count, nullptr) != SANE_STATUS_GOOD)
    return {};
  std::vector<std::pair<std::size_t, std::string>> near;
  for (SANE_Int i = 1; i < count; ++i) {
    const SANE_Option_Descriptor* d = sane_get_option_descriptor(h, i);
    // Group entries are only headings and hold no value, so suggesting one would be useless.
    if (!d || !d->name || !*d->name || d->type == SANE_TYPE_GROUP) continue;
    const std::string_view candidate(d->name);
    const std::size_t dist = Distance(name, candidate);
    // The size test comes first because the subtractions below would wrap around on a shorter
    // candidate. For "x" and "br-x", 4 > 2 holds, the last character matches and the one at index
    // 2 is the hyphen.
    const bool part = candidate.size() > name.size() + 1 &&
                      ((candidate.substr(candidate.size() - name.size()) == name &&
                        candidate[candidate.size() - name.size() - 1] == '-') ||
                       (candidate.substr(0, name.size()) == name && candidate[name.size()] == '-'));
    // The limit shrinks for very short names: one letter allows 1 / 2 + 1 = 1 edit, two letters or
    // more allow 2. Otherwise a one-letter name would match any two-letter option.
    if (part || dist <= std::min<std::size_t>(2, name.size() / 2 + 1))
      near.emplace_back(part ? 0 : dist, std::string(candidate));
  }
  // Pairs sort by distance, then by name, so partial matches (distance 0) lead and ties come out
  // in a stable order.
  std::sort(near.begin(), near.end());
  std::string list;
  for (std::size_t i = 0; i < near.size() && i < 3; ++i)
    list += (i == 0 ? ""
             : i + 1 == std::min<std::size_t>(near.size(), 3)
                 ? std::string(SystemText(TextId::kOptionOr))
                 : std::string(", ")) +
            near[i].second;
  return list;
}

std::string NumberText(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

// Why the device's constraint refuses the number (empty when it does not): outside its range,
// or not one of its values.
std::string ConstraintRefusal(const SANE_Option_Descriptor* d, double v) {
  const bool fixed = d->type == SANE_TYPE_FIXED;
  // Fixed-point words are scaled by 65536, so 300 arrives as 19660800 and must be scaled back
  // before it is compared or shown.
  const auto unfix = [fixed](SANE_Word w) { return fixed ? SANE_UNFIX(w) : double(w); };
  if (d->constraint_type == SANE_CONSTRAINT_RANGE && d->constraint.range) {
    const double low = unfix(d->constraint.range->min), high = unfix(d->constraint.range->max);
    if (v < low || v > high)
      return SystemText(TextId::kOutsideRange, {NumberText(v), NumberText(low), NumberText(high)});
  } else if (d->constraint_type == SANE_CONSTRAINT_WORD_LIST && d->constraint.word_list) {
    const SANE_Word* list = d->constraint.word_list;
    std::string values;
    // The first word of a SANE word list is its length; the values run from index 1 to that
    // length.
    for (SANE_Word i = 1; i <= list[0]; ++i) {
      if (std::fabs(unfix(list[i]) - v) < 1e-9) return {};
      values += (i == 1 ? "" : ", ") + NumberText(unfix(list[i]));
    }
    return SystemText(TextId::kNotDeviceValue, {NumberText(v), values});
  }
  return {};
}

// The size test keeps out arrays of words, such as tables: callers hand the backend the address of
// one SANE_Word, and an array would run past it.
bool IsWord(const SANE_Option_Descriptor* d) {
  return (d->type == SANE_TYPE_INT || d->type == SANE_TYPE_FIXED || d->type == SANE_TYPE_BOOL) &&
         d->size == sizeof(SANE_Word);
}

int WordToInt(const SANE_Option_Descriptor* d, SANE_Word w) {
  // Rounds to the nearest integer, since truncating would turn a fixed-point 299.99 into 299.
  return d->type == SANE_TYPE_FIXED ? static_cast<int>(std::lround(SANE_UNFIX(w))) : w;
}

std::vector<std::string> StringList(const Found& f) {
  std::vector<std::string> out;
  if (!Usable(f) || f.desc->type != SANE_TYPE_STRING) return out;
  if (f.desc->constraint_type != SANE_CONSTRAINT_STRING_LIST) return out;
  // The list ends with a null pointer, not with a count as word lists do.
  for (const SANE_String_Const* s = f.desc->constraint.string_list; s && *s; ++s)
    out.emplace_back(*s);
  return out;
}

std::string GetString(SANE_Handle h, const Found& f) {
  if (!Usable(f) || f.desc->type != SANE_TYPE_STRING || f.desc->size <= 0) return {};
  // The descriptor's size is the space the backend may fill, terminator included, so the buffer
  // has to be that large whatever the text's length.
  std::string buf(static_cast<std::size_t>(f.desc->size), '\0');
  if (sane_control_option(h, f.index, SANE_ACTION_GET_VALUE, buf.data(), nullptr) !=
      SANE_STATUS_GOOD)
    return {};
  // Drops the terminator and the padding after it; with them left in, the string would not compare
  // equal to an entry of StringList.
  buf.resize(buf.find('\0') == std::string::npos ? buf.size() : buf.find('\0'));
  return buf;
}

// On failure *out is left alone, so the caller's default stands.
bool GetInt(SANE_Handle h, const Found& f, int* out) {
  if (!Usable(f) || !IsWord(f.desc)) return false;
  SANE_Word w = 0;
  if (sane_control_option(h, f.index, SANE_ACTION_GET_VALUE, &w, nullptr) != SANE_STATUS_GOOD)
    return false;
  *out = WordToInt(f.desc, w);
  return true;
}

std::vector<int> IntList(const Found& f) {
  std::vector<int> out;
  if (!Usable(f) || !IsWord(f.desc)) return out;
  if (f.desc->constraint_type == SANE_CONSTRAINT_WORD_LIST) {
    const SANE_Word* list = f.desc->constraint.word_list;
    for (SANE_Word i = 1; list && i <= list[0]; ++i) out.push_back(WordToInt(f.desc, list[i]));
  } else if (f.desc->constraint_type == SANE_CONSTRAINT_RANGE && f.desc->constraint.range) {
    const SANE_Range& r = *f.desc->constraint.range;
    const int lo = WordToInt(f.desc, r.min), hi = WordToInt(f.desc, r.max);
    // A range of dpi is offered as the usual steps inside it.
    for (int v : {75, 100, 150, 200, 300, 400, 600, 1200, 2400})
      if (v >= lo && v <= hi) out.push_back(v);
    // A range that holds none of the steps still gives one choice, its lower end: 10 to 50 gives
    // {10}, while 50 to 250 gives 75, 100, 150 and 200.
    if (out.empty()) out.push_back(lo);
  }
  return out;
}

// Tells whether a value missing from IntList's steps is still one the device takes. Zero is
// excluded because it is what an unread resolution looks like.
bool InRange(const Found& f, int v) {
  if (!Usable(f) || !IsWord(f.desc) || f.desc->constraint_type != SANE_CONSTRAINT_RANGE)
    return false;
  const SANE_Range& r = *f.desc->constraint.range;
  return v > 0 && v >= WordToInt(f.desc, r.min) && v <= WordToInt(f.desc, r.max);
}

bool IsColorMode(std::string mode) {
  // The lambda takes an unsigned char because tolower is undefined for negative values, which
  // plain char may hold for non-ASCII text.
  std::transform(mode.begin(), mode.end(), mode.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return mode.find("color") != std::string::npos || mode.find("colour") != std::string::npos;
}

template <class T>
T Pick(const std::vector<T>& allowed, const T& current) {
  // With an empty list there is nothing to check against, so the current value is kept as it is.
  if (allowed.empty() || std::find(allowed.begin(), allowed.end(), current) != allowed.end())
    return current;
  return allowed.front();
}

}  // namespace

ScanChoices ReadScanChoices(void* device, ScanColorMode colorMode) {
  ScanChoices c;
  auto* h = static_cast<SANE_Handle>(device);
  if (!h) return c;
  const bool colour = colorMode == ScanColorMode::kColor;

  const Found mode = FindOption(h, SANE_NAME_SCAN_MODE);
  c.modes = StringList(mode);
  if (colour) {
    std::vector<std::string> colourModes;
    for (const auto& m : c.modes)
      if (IsColorMode(m)) colourModes.push_back(m);
    // A device without a colour mode still scans in what it has.
    if (!colourModes.empty()) c.modes = colourModes;
  }
  c.mode = Pick(c.modes, GetString(h, mode));

  const Found depth = FindOption(h, SANE_NAME_BIT_DEPTH);
  c.depths = IntList(depth);
  if (colour && std::find(c.depths.begin(), c.depths.end(), 8) != c.depths.end()) c.depths = {8};
  // A failed read leaves depth at 0, which Pick then replaces with the first listed depth, or
  // keeps when there is no list.
  GetInt(h, depth, &c.depth);
  c.depth = Pick(c.depths, c.depth);

  const Found res = FindOption(h, SANE_NAME_SCAN_RESOLUTION);
  c.resolutions = IntList(res);
  GetInt(h, res, &c.resolution);
  const auto has = [&c](int v) {
    return std::find(c.resolutions.begin(), c.resolutions.end(), v) != c.resolutions.end();
  };
  if (!c.resolutions.empty() && !has(c.resolution)) {
    // The steps offered for a range are a selection, so a current 240 dpi within 50 to 1200 is
    // added between 200 and 300 rather than replaced.
    if (InRange(res, c.resolution)) {
      c.resolutions.push_back(c.resolution);
      std::sort(c.resolutions.begin(), c.resolutions.end());
    } else {
      // A current value outside what the device offers: start at 300 dpi, or its first value.
      c.resolution = has(300) ? 300 : c.resolutions.front();
    }
  }

  const Found source = FindOption(h, SANE_NAME_SCAN_SOURCE);
  c.sources = StringList(source);
  c.source = Pick(c.sources, GetString(h, source));
  return c;
}

// Checks run from the option's existence to its state, then to the value, so the reason given is
// the first that applies. The backend is called only after they pass.
Result SetScanOption(void* device, const char* name, const std::string& value) {
  const auto refused = [](std::string why) {
    return Result::Failure(Status::kRefused, "option", std::move(why));
  };
  auto* h = static_cast<SANE_Handle>(device);
  if (!h) return refused(std::string(SystemText(TextId::kNoScanDevice)));
  const Found f = FindOption(h, name);
  if (!f.desc) {
    const std::string near = NearestOptions(h, name);
    return refused(SystemText(TextId::kNoDeviceOption, {name}) +
                   (near.empty() ? "" : SystemText(TextId::kNearestOptions, {near})));
  }
  if (!Usable(f) || !SANE_OPTION_IS_SETTABLE(f.desc->cap))
    return refused(SystemText(TextId::kOptionNotSettable, {name}));
  SANE_Status st = SANE_STATUS_INVAL;
  SANE_Int info = 0;
  if (f.desc->type == SANE_TYPE_STRING) {
    if (f.desc->constraint_type == SANE_CONSTRAINT_STRING_LIST && f.desc->constraint.string_list) {
      std::string values;
      bool listed = false;
      for (const SANE_String_Const* v = f.desc->constraint.string_list; *v; ++v) {
        listed = listed || value == *v;
        values += (values.empty() ? "" : ", ") + std::string(*v);
      }
      if (!listed) return refused(SystemText(TextId::kValueNotListed, {name, value, values}));
    }
    // The size counts the terminator, so the text must be strictly shorter: a size of 8 takes at
    // most 7 characters.
    if (f.desc->size <= 0 || value.size() >= static_cast<std::size_t>(f.desc->size))
      return refused(SystemText(TextId::kValueTooLong, {name}));
    // Allocated at the full descriptor size, not the text's length, because a backend may write
    // the value it really used back into the buffer.
    std::string buf(static_cast<std::size_t>(f.desc->size), '\0');
    value.copy(buf.data(), value.size());
    st = sane_control_option(h, f.index, SANE_ACTION_SET_VALUE, buf.data(), &info);
  } else if (IsWord(f.desc)) {
    SANE_Word w = 0;
    if (f.desc->type == SANE_TYPE_BOOL) {
      w = (value == "yes" || value == "true" || value == "1") ? SANE_TRUE : SANE_FALSE;
    } else {
      char* end = nullptr;
      const double v = std::strtod(value.c_str(), &end);
      // A fixed-point word holds 16 bits before its point; an integer word all 32.
      const double most = f.desc->type == SANE_TYPE_FIXED ? 32767.0 : 2147483647.0;
      // Refuses text with no number at its start, text left over after it ("300dpi"), and
      // infinities or NaN, which pass strtod.
      if (end == value.c_str() || *end != '\0' || !std::isfinite(v))
        return refused(SystemText(TextId::kNotANumberFor, {name, value}));
      // Refused here with the device's own bounds: a backend may lower a value to fit unasked.
      if (const std::string why = ConstraintRefusal(f.desc, v); !why.empty())
        return refused(std::string(name) + ": " + why);
      // Must come before the conversion below, which would overflow the word: 40000 in fixed point
      // is 2621440000, above the 32-bit limit.
      if (std::fabs(v) > most) return refused(SystemText(TextId::kValueTooLarge, {name, value}));
      w = f.desc->type == SANE_TYPE_FIXED ? SANE_FIX(v) : static_cast<SANE_Word>(std::lround(v));
    }
    st = sane_control_option(h, f.index, SANE_ACTION_SET_VALUE, &w, &info);
  } else {
    return refused(SystemText(TextId::kNotSingleValue, {name}));
  }
  if (st != SANE_STATUS_GOOD) {
    // A value the device does not take is refused; any other failure is the device's.
    return Result::Failure(st == SANE_STATUS_INVAL ? Status::kRefused : Status::kIoError, "option",
                           std::string(name) + ": " + sane_strstatus(st));
  }
  return {};
}

bool IsFeederSource(const std::string& source) {
  std::string s = source;
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // Backends name it freely: "Automatic Document Feeder", "ADF", "ADF Duplex", "Document Feeder".
  return s.find("feeder") != std::string::npos || s.find("adf") != std::string::npos;
}

// Each step runs only while the earlier ones succeeded, so options set before a failure stay set.
// An empty list or an unset value skips its option without counting as a failure.
Result ApplyScanChoices(void* device, const ScanChoices& c) {
  Result r;
  if (!c.modes.empty() && !c.mode.empty()) r = SetScanOption(device, SANE_NAME_SCAN_MODE, c.mode);
  if (r.ok() && !c.depths.empty() && c.depth > 0)
    r = SetScanOption(device, SANE_NAME_BIT_DEPTH, std::to_string(c.depth));
  if (r.ok() && !c.resolutions.empty() && c.resolution > 0)
    r = SetScanOption(device, SANE_NAME_SCAN_RESOLUTION, std::to_string(c.resolution));
  if (r.ok() && !c.sources.empty() && !c.source.empty())
    r = SetScanOption(device, SANE_NAME_SCAN_SOURCE, c.source);
  return r;
}

}  // namespace fenrik
