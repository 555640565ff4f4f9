#include "cli/options.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "batch/memory_budget.h"
#include "batch/register_settings.h"
#include "registration/find_holes.h"
#include "registration/hole_layout.h"

namespace fenrik::cli {

const char kUsage[] =
    "Usage: fenrik-batch [options] FILE...\n"
    "       fenrik-batch [options] --scan [DEVICE] [scanner options]\n"
    "       fenrik-batch --list-devices\n"
    "Turns pencil line-art sheets into clean line images. Sheets may be BMP (8 or 24 bits),\n"
    "PNG, TIFF (each page of a multi-page file a sheet, numbered on in list order) or JPEG,\n"
    "told apart by their content. PNG, TIFF and JPEG become 8 bits (grey, palette) or 24 bits\n"
    "(colour): 16-bit samples are rounded to 8, transparency is laid over white paper; no gamma\n"
    "or colour-profile conversion is done, the stored values are taken as the scan's.\n"
    "Existing output files are overwritten without a question.\n"
    "\n"
    "  -o, --output-folder DIR   output folder            (profile Output/Folder)\n"
    "  -n, --name TEMPLATE       name template with ?     (Output/Name)\n"
    "  -s, --start N             first number, 0..32000   (Output/StartNo)\n"
    "      --same-name           name outputs like inputs (Output/Samename)\n"
    "  -t, --type N              output type 0..6         (Output/Outtype)\n"
    "                            0 Orvia Paint pair, 1 BMP 16 colours, 2 BMP 256 colours,\n"
    "                            3 BMP full colour, 4 PNG 16, 5 PNG 256, 6 PNG full colour;\n"
    "                            chosen as in the window: the template's extension, the mask\n"
    "                            suffix (and for 0 the colours and mask options) follow it\n"
    "      --thresholds R,G,B    0..255 each              (Process/Red, Green, Blue)\n"
    "      --colors M,B,G        main, boundary, background as RRGGBB hex (DrawColor/...)\n"
    "      --rotate | --no-rotate, --thin-main | --no-thin-main,\n"
    "      --thin-boundary | --no-thin-boundary, --mask | --no-mask,\n"
    "      --mask-on-black | --no-mask-on-black, --no-processing | --processing\n"
    "      --mask-suffix S                                 (Process/MaskName)\n"
    "      --base FILE           composite base sheet (8 or 24 bits; a TIFF's first page)\n"
    "      --register LAYOUT     move each sheet to its peg holes first (Register/Layout):\n"
    "                            acme (a round centre hole, a slot each side 101.6 mm out),\n"
    "                            round (three round holes), or holes such as\n"
    "                            'round 6.35@0, slot 12.7x3.2@101.6' (mm; ';edge=MM' for\n"
    "                            their distance from the edge, default 12.7)\n"
    "      --no-register         no registration, whatever the profile says\n"
    "      --register-edge EDGE  top, bottom, left, right or find (default top; Register/Edge)\n"
    "      --register-failure leave|refuse\n"
    "                            a sheet whose holes cannot be found or fitted is processed\n"
    "                            as scanned (default) or not at all; told either way\n"
    "      --register-target X,Y\n"
    "                            where the reference hole goes, mm from the top-left corner\n"
    "                            (Register/TargetX, TargetY); 'layout' for its own place,\n"
    "                            centred along the edge at the layout's distance from it\n"
    "      --dpi N               resolution of sheets that state none (Register/Dpi)\n"
    "  -j, --jobs N              sheets processed at once (default: the number of cores)\n"
    "      --max-memory SIZE     memory the sheets in flight may take together, e.g. 512M, 4G\n"
    "                            (default: half of the memory the process may use at the\n"
    "                            start, cgroup and rlimit limits included); a sheet that\n"
    "                            needs more than SIZE on its own is refused before it is read\n"
    "      --profile FILE        read the defaults from FILE (default: the user's fenrik.ini\n"
    "                            if there is one, else the built-in defaults); the tool never\n"
    "                            writes a profile\n"
    "  -q, --quiet               no progress bar\n"
    "  -h, --help, --version\n"
    "\n"
    "Scanning, in place of files (SANE):\n"
    "      --scan [DEVICE]       sheets from the scanner DEVICE (default: the first listed)\n"
    "      --list-devices        list the scanners and end\n"
    "      --source flatbed|adf  the flatbed asks on the terminal before each sheet (Enter\n"
    "                            scans, q ends); the document feeder reads until it is empty\n"
    "      --mode color|gray     (default: color)\n"
    "      --resolution DPI      (default: the device's, or 300)\n"
    "      --count N             N sheets at most\n"
    "  -O NAME=VALUE             any other option of the device, by its SANE name (repeatable)\n"
    "  A sheet the device fails on (jammed, cover open, ...) is told with its number; Enter\n"
    "  goes on with the stack, q ends the run. An empty feeder is the normal end.\n"
    "\n"
    "Exit status: 0 when every sheet was written, 1 when any sheet failed or was skipped,\n"
    "2 for a usage error, 128 + N when signal N stopped the run.\n";

namespace {

bool ParseInt(std::string_view text, int low, int high, int& out) {
  if (text.empty() || text.size() > 11) return false;
  const std::string s(text);
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(s.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || v < low || v > high) return false;
  if (s[0] == ' ' || s[0] == '+') return false;
  out = static_cast<int>(v);
  return true;
}

// Splits "a,b,c" into exactly three parts.
bool SplitThree(std::string_view text, std::array<std::string_view, 3>& parts) {
  for (int i = 0; i < 3; ++i) {
    const auto comma = text.find(',');
    if ((i < 2) != (comma != std::string_view::npos)) return false;
    parts[i] = text.substr(0, comma);
    if (i < 2) text.remove_prefix(comma + 1);
  }
  return true;
}

bool ParseColor(std::string_view text, ColorRef& out) {
  if (text.size() != 6) return false;
  std::uint32_t v = 0;
  for (char c : text) {
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      return false;
    v = v << 4 | static_cast<std::uint32_t>(d);
  }
  out = MakeColorRef((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
  return true;
}

struct Flag {
  const char* on;
  const char* off;
  std::optional<int> Options::*field;
};

const Flag kFlags[] = {
    {"--rotate", "--no-rotate", &Options::rotate},
    {"--thin-main", "--no-thin-main", &Options::thinMain},
    {"--thin-boundary", "--no-thin-boundary", &Options::thinBoundary},
    {"--mask", "--no-mask", &Options::mask},
    {"--mask-on-black", "--no-mask-on-black", &Options::maskOnBlack},
    {"--no-processing", "--processing", &Options::noProcessing},
};

}  // namespace

ParseResult ParseOptions(const std::vector<std::string>& args) {
  ParseResult r;
  Options& o = r.options;
  bool filesOnly = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    if (filesOnly || arg == "-" || arg.empty() || arg[0] != '-') {
      o.files.push_back(arg);
      continue;
    }
    if (arg == "--") {
      filesOnly = true;
      continue;
    }
    // "--name=x" as well as "--name x".
    std::optional<std::string> inlineValue;
    if (arg.rfind("--", 0) == 0) {
      if (const auto eq = arg.find('='); eq != std::string::npos) {
        inlineValue = arg.substr(eq + 1);
        arg.resize(eq);
      }
    } else if (arg.size() > 2) {
      inlineValue = arg.substr(2);  // "-j8" as well as "-j 8"
      arg.resize(2);
    }
    const auto value = [&](std::string& out) {
      if (inlineValue) {
        out = *inlineValue;
        inlineValue.reset();
        return true;
      }
      if (i + 1 >= args.size()) {
        r.error = "option " + arg + " needs a value";
        return false;
      }
      out = args[++i];
      return true;
    };
    const auto number = [&](int low, int high, std::optional<int>& field) {
      std::string v;
      if (!value(v)) return false;
      int n;
      if (!ParseInt(v, low, high, n)) {
        r.error = "option " + arg + ": bad number '" + v + "' (" + std::to_string(low) + ".." +
                  std::to_string(high) + ")";
        return false;
      }
      field = n;
      return true;
    };
    const auto text = [&](std::optional<std::string>& field) {
      std::string v;
      if (!value(v)) return false;
      field = v;
      return true;
    };

    bool ok = true;
    bool known = true;
    if (arg == "-o" || arg == "--output-folder") {
      ok = text(o.outputFolder);
    } else if (arg == "-n" || arg == "--name") {
      ok = text(o.nameTemplate);
    } else if (arg == "-s" || arg == "--start") {
      ok = number(0, 32000, o.startNo);
    } else if (arg == "--same-name") {
      o.sameName = true;
    } else if (arg == "-t" || arg == "--type") {
      ok = number(0, 6, o.outputType);
    } else if (arg == "--thresholds") {
      std::string v;
      std::array<std::string_view, 3> parts;
      std::array<int, 3> t{};
      ok = value(v);
      if (ok)
        ok = SplitThree(v, parts) && ParseInt(parts[0], 0, 255, t[0]) &&
             ParseInt(parts[1], 0, 255, t[1]) && ParseInt(parts[2], 0, 255, t[2]);
      if (ok)
        o.thresholds = t;
      else if (r.error.empty())
        r.error = "option --thresholds: want R,G,B with each 0..255, not '" + v + "'";
    } else if (arg == "--colors") {
      std::string v;
      std::array<std::string_view, 3> parts;
      std::array<ColorRef, 3> c{};
      ok = value(v);
      if (ok)
        ok = SplitThree(v, parts) && ParseColor(parts[0], c[0]) && ParseColor(parts[1], c[1]) &&
             ParseColor(parts[2], c[2]);
      if (ok)
        o.colors = c;
      else if (r.error.empty())
        r.error = "option --colors: want three RRGGBB hex colours, not '" + v + "'";
    } else if (arg == "--mask-suffix") {
      ok = text(o.maskSuffix);
    } else if (arg == "--base") {
      ok = text(o.base);
    } else if (arg == "-j" || arg == "--jobs") {
      ok = number(1, 1024, o.jobs);
    } else if (arg == "--max-memory") {
      std::string v;
      ok = value(v);
      if (ok) o.maxMemory = ParseMemorySize(v);
      if (ok && !o.maxMemory) {
        ok = false;
        r.error = "option --max-memory: want a size such as 512M or 4G, not '" + v + "'";
      }
    } else if (arg == "--profile") {
      ok = text(o.profile);
    } else if (arg == "--register") {
      ok = text(o.registerLayout);
      std::string why;
      if (ok && !ParseHoleLayout(*o.registerLayout, &why)) {
        r.error = "option --register: " + why;
        ok = false;
      }
    } else if (arg == "--no-register") {
      o.registerLayout = "";
    } else if (arg == "--register-edge") {
      ok = text(o.registerEdge);
      SheetEdge edge;
      if (ok && !ParseSheetEdge(*o.registerEdge, edge)) {
        r.error = "option --register-edge: want top, bottom, left, right or find, not '" +
                  *o.registerEdge + "'";
        ok = false;
      }
    } else if (arg == "--register-failure") {
      ok = text(o.registerFailure);
      if (ok && *o.registerFailure != "leave" && *o.registerFailure != "refuse") {
        r.error =
            "option --register-failure: want leave or refuse, not '" + *o.registerFailure + "'";
        ok = false;
      }
    } else if (arg == "--register-target") {
      std::string v;
      ok = value(v);
      const auto comma = v.find(',');
      double mm;
      if (ok && v == "layout") {
        o.registerTarget.emplace();
      } else if (ok && comma != std::string::npos && ParseMillimetres(v.substr(0, comma), mm) &&
                 ParseMillimetres(v.substr(comma + 1), mm)) {
        o.registerTarget.emplace(v.substr(0, comma), v.substr(comma + 1));
      } else if (ok) {
        r.error = "option --register-target: want X,Y in mm (such as 148.5,12.7) or layout, not '" +
                  v + "'";
        ok = false;
      }
    } else if (arg == "--dpi") {
      ok = number(1, 9600, o.dpi);
    } else if (arg == "--scan") {
      o.scan = true;
      if (inlineValue) {
        o.device = *inlineValue;
        inlineValue.reset();
      }
    } else if (arg == "--list-devices") {
      o.listDevices = true;
    } else if (arg == "--source" || arg == "--mode") {
      std::optional<std::string>& field = arg == "--source" ? o.source : o.mode;
      const char* a = arg == "--source" ? "flatbed" : "color";
      const char* b = arg == "--source" ? "adf" : "gray";
      ok = text(field);
      if (ok && *field != a && *field != b) {
        r.error = "option " + arg + ": want " + a + " or " + b + ", not '" + *field + "'";
        ok = false;
      }
    } else if (arg == "--resolution") {
      ok = number(1, 9600, o.resolution);
    } else if (arg == "--count") {
      ok = number(1, 1000000, o.count);
    } else if (arg == "-O") {
      std::string v;
      ok = value(v);
      const auto eq = v.find('=');
      if (ok && (eq == std::string::npos || eq == 0)) {
        r.error = "option -O: want NAME=VALUE, not '" + v + "'";
        ok = false;
      }
      if (ok) o.deviceOptions.emplace_back(v.substr(0, eq), v.substr(eq + 1));
    } else if (arg == "-q" || arg == "--quiet") {
      o.quiet = true;
    } else if (arg == "-h" || arg == "--help") {
      o.help = true;
    } else if (arg == "--version") {
      o.version = true;
    } else {
      known = false;
      for (const Flag& f : kFlags) {
        if (arg == f.on) (o.*f.field) = 1, known = true;
        if (arg == f.off) (o.*f.field) = 0, known = true;
      }
    }
    if (!known) {
      r.error = "unknown option " + arg;
      return r;
    }
    if (!ok) return r;
    if (inlineValue) {
      r.error = "option " + arg + " takes no value";
      return r;
    }
  }
  if (o.help || o.version || o.listDevices) return r;
  if (o.scan) {
    // A scan has no files: what stands alone names the device.
    if (!o.files.empty() && !o.device) {
      o.device = o.files.front();
      o.files.erase(o.files.begin());
    }
    if (!o.files.empty())
      r.error = "a scan takes no files: '" + o.files.front() + "'";
    else if (o.sameName)
      r.error = "option --same-name needs input files, not a scan";
    return r;
  }
  if (o.source || o.mode || o.resolution || o.count || !o.deviceOptions.empty())
    r.error = "scanner options need --scan";
  else if (o.files.empty())
    r.error = "no files given";
  return r;
}

}  // namespace fenrik::cli
