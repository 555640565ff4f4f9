/*
 * Turns the command line into an Options record or an error text. One table of long options, built
 * from fixed entries and the on/off pairs of kFlags, serves getopt_long, the naming of options in
 * messages and the search for what an ambiguous head could mean. ParseOptions first reads the
 * options in order, checking each value and stopping at the first bad one; then it collects the
 * file names and checks which options go together. Registration values are tested with their own
 * parsers but kept as text. getopt_long works through process-wide globals, so two calls must not
 * overlap.
 */
#include "cli/options.h"

#include <getopt.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "batch/memory_budget.h"
#include "batch/register_settings.h"
#include "common/texts.h"
#include "registration/find_holes.h"
#include "registration/hole_layout.h"

namespace fenrik::cli {

// The names and ranges given here are written out again in LongOptions, kFlags and ParseOptions
// (0..32000 for --start, 0..6 for --type), so a change to one needs the other. The text is printed
// with fputs, not as a printf format, so the percent signs under --format must not be doubled.
const char kUsage[] =
    "Usage: fenrik-batch [options] FILE...\n"
    "       fenrik-batch [options] --files-from LIST [FILE...]\n"
    "       fenrik-batch [options] --watch DIR\n"
    "       fenrik-batch [options] --scan [DEVICE] [scanner options]\n"
    "       fenrik-batch --list-devices\n"
    "Turns pencil line-art sheets into clean line images. Sheets may be BMP (8 or 24 bits),\n"
    "PNG, TIFF (each page of a multi-page file a sheet, numbered on in list order) or JPEG,\n"
    "told apart by their content. PNG, TIFF and JPEG become 8 bits (grey, palette) or 24 bits\n"
    "(colour): 16-bit samples are rounded to 8, transparency is laid over white paper; no gamma\n"
    "or colour-profile conversion is done, the stored values are taken as the scan's.\n"
    "Existing output files are overwritten without a question (see --no-clobber).\n"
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
    "                            writes a profile; /dev/null is an empty one\n"
    "      --no-profile          the built-in defaults, whatever profile there is\n"
    "                            (with no -o and no profile folder: the current folder)\n"
    "      --files-from LIST     the input files from LIST, one a line (- for standard input),\n"
    "                            after any named on the command line\n"
    "  -0, --null                the names in LIST end in NUL, not newline (find -print0)\n"
    "      --no-clobber          an output or mask that is there already refuses the run\n"
    "                            before anything is written\n"
    "      --print-written       each output and mask on standard output once it is in place\n"
    "      --report FILE         a JSON Lines record per sheet and page, then the totals\n"
    "      --dry-run             the files the run would write (standard output) and every\n"
    "                            refusal; nothing is written, no folder locked\n"
    "      --watch DIR           a hot folder: each sheet that appears in DIR (once its writer\n"
    "                            has closed it, or renamed in) is run as it arrives, numbered\n"
    "                            on; what is done is kept in the output folder, so a restart\n"
    "                            redoes only a file a stop cut short; a stop signal ends it\n"
    "  -q, --quiet               no progress bar\n"
    "  -v, --verbose             say which profile and output folder the run uses\n"
    "  -h, --help, --version\n"
    "  A unique head of a long option stands for it (--print for --print-written); short\n"
    "  options may be bundled (-qj2).\n"
    "\n"
    "Scanning, in place of files (SANE):\n"
    "      --scan [DEVICE]       sheets from the scanner DEVICE (default: the first listed)\n"
    "      --list-devices        list the scanners and end: name, vendor, model and type,\n"
    "                            a tab between them; exit 1 when there is none\n"
    "      --format FORMAT       each scanner's line instead: %d name, %v vendor, %m model,\n"
    "                            %t type, %i number, %n or \\n newline, \\t tab\n"
    "      --source flatbed|adf  the flatbed asks on the terminal before each sheet (Enter\n"
    "                            scans, q ends); the document feeder reads until it is empty\n"
    "      --mode color|gray     (default: color)\n"
    "      --resolution DPI      (default: the device's, or 300)\n"
    "      --count N             N sheets at most\n"
    "  -O NAME=VALUE             any other option of the device, by its SANE name (repeatable)\n"
    "  A sheet the device fails on (jammed, cover open, ...) is told with its number; Enter\n"
    "  goes on with the stack, q ends the run. An empty feeder is the normal end.\n"
    "\n"
    "Messages are in Japanese when the locale asks for it (LANGUAGE, LC_ALL, LC_MESSAGES,\n"
    "LANG, in that order), in English otherwise (C, POSIX, every other language).\n"
    "\n"
    "Exit status: 0 when every sheet was written, 1 when any sheet failed or was skipped\n"
    "(each skipped sheet told as 'FILE: skipped: REASON', the others still written) or the\n"
    "run was refused, 2 for a usage error, 128 + N when signal N stopped the run.\n";

namespace {

// Accepts the text only when all of it is one decimal number within low..high, both ends included.
// `out` is written on success alone, so a caller's value survives a refusal.
bool ParseInt(std::string_view text, int low, int high, int& out) {
  // Eleven characters hold the longest int, "-2147483648"; anything longer is refused, even if it
  // is only leading zeros. Empty text has to be caught here, because strtol would return 0 for it
  // with `end` on the terminator.
  if (text.empty() || text.size() > 11) return false;
  const std::string s(text);
  char* end = nullptr;
  // strtol reports overflow through errno and does not clear it on success, so a value left by an
  // earlier call would look like a failure.
  errno = 0;
  const long v = std::strtol(s.c_str(), &end, 10);
  // "12x" stops at the 'x', so *end is not the terminator. The range is tested on the long, before
  // the cast, so the cast to int loses nothing.
  if (errno != 0 || *end != '\0' || v < low || v > high) return false;
  // strtol itself takes a leading space or plus sign, so " 5" and "+5" get this far as 5 and are
  // turned away here.
  if (s[0] == ' ' || s[0] == '+') return false;
  out = static_cast<int>(v);
  return true;
}

// Splits "a,b,c" into exactly three parts.
bool SplitThree(std::string_view text, std::array<std::string_view, 3>& parts) {
  for (int i = 0; i < 3; ++i) {
    const auto comma = text.find(',');
    // A comma must be found in the first two rounds and must be absent in the third: "1,2" fails
    // in the second round, "1,2,3,4" in the third. An empty part, as in "1,,3", passes and is left
    // for the part's own parser to refuse.
    if ((i < 2) != (comma != std::string_view::npos)) return false;
    // In the third round comma is npos, so substr takes all that is left. The parts are views into
    // the caller's text and last no longer than it does.
    parts[i] = text.substr(0, comma);
    if (i < 2) text.remove_prefix(comma + 1);
  }
  return true;
}

// Takes exactly six hex digits in either case, with no '#' or "0x" before them. "FF8000" becomes
// red 255, green 128, blue 0.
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

// Values of the options that have no short form.
enum LongOnly : int {
  // Starting past 255 keeps these values clear of every short option's character, since both come
  // back from getopt_long as the same int. ParseOptions also uses 256 as the border between the
  // two kinds when it reports an error.
  kSameName = 256,
  kThresholds,
  kColors,
  kMaskSuffix,
  kBase,
  kMaxMemory,
  kProfile,
  kNoProfile,
  kScan,
  kListDevices,
  kSource,
  kMode,
  kResolution,
  kCount,
  kVersion,
  kFilesFrom,
  kNoClobber,
  kPrintWritten,
  kReport,
  kDryRun,
  kFormat,
  kWatch,
  kRegister,
  kNoRegister,
  kRegisterEdge,
  kRegisterFailure,
  kRegisterTarget,
  kDpi,
  // Has to stay last: the six flags take the twelve values from here on, so a constant added after
  // it would share a value with a flag.
  kFlagOn,  // kFlagOn + 2i sets flag i, kFlagOn + 2i + 1 clears it
};

// A pair of opposite options stored in one member of Options, reached through a member pointer.
// The member is optional, so a flag that was not given stays distinct from one that was switched
// off, and of two opposites on one command line the later wins.
struct Flag {
  const char* on;
  const char* off;
  std::optional<int> Options::*field;
};

// A row's position decides its two getopt values, so rows can be added or moved without touching
// ParseOptions. In the last row the "on" name is the negative one: --no-processing stores 1 and
// --processing stores 0.
const Flag kFlags[] = {
    {"rotate", "no-rotate", &Options::rotate},
    {"thin-main", "no-thin-main", &Options::thinMain},
    {"thin-boundary", "no-thin-boundary", &Options::thinBoundary},
    {"mask", "no-mask", &Options::mask},
    {"mask-on-black", "no-mask-on-black", &Options::maskOnBlack},
    {"no-processing", "processing", &Options::noProcessing},
};
constexpr int kFlagCount = sizeof kFlags / sizeof kFlags[0];

// Every option, long and short, in getopt_long's terms; a unique head of a long name stands for
// it, and short options bundle ("-qj2").
std::vector<option> LongOptions() {
  // The null third member makes getopt_long return the fourth one instead of storing it in a
  // variable. Options with a short form carry its letter there, so -t and --type reach the same
  // case.
  std::vector<option> o = {
      {"output-folder", required_argument, nullptr, 'o'},
      {"name", required_argument, nullptr, 'n'},
      {"start", required_argument, nullptr, 's'},
      {"same-name", no_argument, nullptr, kSameName},
      {"type", required_argument, nullptr, 't'},
      {"thresholds", required_argument, nullptr, kThresholds},
      {"colors", required_argument, nullptr, kColors},
      {"mask-suffix", required_argument, nullptr, kMaskSuffix},
      {"base", required_argument, nullptr, kBase},
      {"jobs", required_argument, nullptr, 'j'},
      {"max-memory", required_argument, nullptr, kMaxMemory},
      {"profile", required_argument, nullptr, kProfile},
      {"no-profile", no_argument, nullptr, kNoProfile},
      {"quiet", no_argument, nullptr, 'q'},
      {"verbose", no_argument, nullptr, 'v'},
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, kVersion},
      {"files-from", required_argument, nullptr, kFilesFrom},
      {"null", no_argument, nullptr, '0'},
      {"no-clobber", no_argument, nullptr, kNoClobber},
      {"print-written", no_argument, nullptr, kPrintWritten},
      {"report", required_argument, nullptr, kReport},
      {"dry-run", no_argument, nullptr, kDryRun},
      {"scan", optional_argument, nullptr, kScan},
      {"list-devices", no_argument, nullptr, kListDevices},
      {"format", required_argument, nullptr, kFormat},
      {"watch", required_argument, nullptr, kWatch},
      {"source", required_argument, nullptr, kSource},
      {"mode", required_argument, nullptr, kMode},
      {"resolution", required_argument, nullptr, kResolution},
      {"count", required_argument, nullptr, kCount},
      {"register", required_argument, nullptr, kRegister},
      {"no-register", no_argument, nullptr, kNoRegister},
      {"register-edge", required_argument, nullptr, kRegisterEdge},
      {"register-failure", required_argument, nullptr, kRegisterFailure},
      {"register-target", required_argument, nullptr, kRegisterTarget},
      {"dpi", required_argument, nullptr, kDpi},
  };
  for (int i = 0; i < kFlagCount; ++i) {
    // For row 1 this gives kFlagOn + 2 to --thin-main and kFlagOn + 3 to --no-thin-main.
    o.push_back({kFlags[i].on, no_argument, nullptr, kFlagOn + 2 * i});
    o.push_back({kFlags[i].off, no_argument, nullptr, kFlagOn + 2 * i + 1});
  }
  // getopt_long finds the end of the table by this zeroed entry and would read past the vector
  // without it. OptionName and Candidates test for the null name for the same reason.
  o.push_back({nullptr, 0, nullptr, 0});
  return o;
}

// Leading ':' for a missing value told apart from an unknown option; no '+': options may follow
// the files, as before.
constexpr char kShortOptions[] = ":o:n:s:t:j:qvhO:0";

// The option as the user would look it up: "--type" for -t and --ty alike.
std::string OptionName(int value, const std::vector<option>& table) {
  for (const option& o : table)
    if (o.name && o.val == value) return std::string("--") + o.name;
  // -O has no row in the table, so the search above finds nothing for it.
  if (value == 'O') return "-O";
  return std::string("-") + static_cast<char>(value);
}

// The long options a head such as "--th" could stand for.
std::vector<std::string> Candidates(std::string_view head, const std::vector<option>& table) {
  std::vector<std::string> out;
  for (const option& o : table) {
    if (!o.name) continue;
    const std::string_view name(o.name);
    // A complete name wins over longer ones that begin with it, as it does in getopt_long: "mask"
    // gives only itself, not mask-suffix or mask-on-black as well.
    if (name == head) return {std::string(name)};
    if (name.substr(0, head.size()) == head) out.emplace_back(name);
  }
  return out;
}

}  // namespace

// Returns the options read so far even when it fails, so the caller must look at `error` before
// using them. Where an option taking one value is repeated, the last one counts.
ParseResult ParseOptions(const std::vector<std::string>& args) {
  ParseResult r;
  Options& o = r.options;
  const std::vector<option> table = LongOptions();
  std::vector<std::string> copies;
  copies.reserve(args.size() + 1);
  // getopt_long starts at argv[1], so the program's name has to fill the first place.
  copies.emplace_back("fenrik-batch");
  copies.insert(copies.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers lead into the strings of `copies`, because getopt_long wants writable char
  // pointers. `copies` must not be changed from here on: growing it could move the strings and
  // leave argv dangling.
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(copies.size());

  // For errors that end the parsing on the spot. The other cases fill r.error themselves, clear
  // `ok` and leave through the check after the switch.
  const auto fail = [&](std::string text) {
    r.error = std::move(text);
    return r;
  };
  // getopt_long keeps its place in globals: start afresh, and say nothing on its own.
  optind = 0;
  opterr = 0;
  for (;;) {
    const int c = getopt_long(argc, argv.data(), kShortOptions, table.data(), nullptr);
    // -1 comes when no options are left or a "--" was met; what follows a "--" counts as files
    // even if it starts with a dash.
    if (c == -1) break;
    // optarg is null for options without a value and for a bare --scan, and a std::string must not
    // be built from null.
    const std::string v = optarg ? optarg : "";
    const std::string name = OptionName(c, table);
    // Shared by the numeric options. On a bad number it writes the error, with the option's name
    // and the allowed range, and leaves the field as it was, so a case only has to pass the result
    // on to `ok`.
    const auto number = [&](int low, int high, std::optional<int>& field) {
      int n;
      if (!ParseInt(v, low, high, n)) {
        r.error = SystemText(TextId::kOptionBadNumber,
                             {name, v, std::to_string(low), std::to_string(high)});
        return false;
      }
      field = n;
      return true;
    };
    bool ok = true;
    switch (c) {
      case 'o':
        o.outputFolder = v;
        break;
      case 'n':
        o.nameTemplate = v;
        break;
      case 's':
        ok = number(0, 32000, o.startNo);
        break;
      case kSameName:
        o.sameName = true;
        break;
      case 't':
        ok = number(0, 6, o.outputType);
        break;
      case kThresholds: {
        std::array<std::string_view, 3> parts;
        std::array<int, 3> t{};
        // The order matters: the parts are filled only once SplitThree has succeeded. The numbers
        // go into a local array first, so o.thresholds is never set from a list that is only
        // partly valid.
        ok = SplitThree(v, parts) && ParseInt(parts[0], 0, 255, t[0]) &&
             ParseInt(parts[1], 0, 255, t[1]) && ParseInt(parts[2], 0, 255, t[2]);
        if (ok)
          o.thresholds = t;
        else
          r.error = SystemText(TextId::kOptionBadThresholds, {v});
        break;
      }
      case kColors: {
        std::array<std::string_view, 3> parts;
        std::array<ColorRef, 3> col{};
        ok = SplitThree(v, parts) && ParseColor(parts[0], col[0]) && ParseColor(parts[1], col[1]) &&
             ParseColor(parts[2], col[2]);
        if (ok)
          o.colors = col;
        else
          r.error = SystemText(TextId::kOptionBadColors, {v});
        break;
      }
      case kMaskSuffix:
        o.maskSuffix = v;
        break;
      case kBase:
        o.base = v;
        break;
      case 'j':
        ok = number(1, 1024, o.jobs);
        break;
      case kMaxMemory:
        // An unreadable size comes back as an empty optional, which is what marks the failure.
        o.maxMemory = ParseMemorySize(v);
        ok = o.maxMemory.has_value();
        if (!ok) r.error = SystemText(TextId::kOptionBadSize, {name, v});
        break;
      case kProfile:
        o.profile = v;
        break;
      case kNoProfile:
        o.noProfile = true;
        break;
      case kRegister: {
        o.registerLayout = v;
        std::string why;
        // The layout is parsed here only so that a mistake ends the run as a usage error, with the
        // parser's own reason; the result is dropped and the text is what Options keeps.
        ok = ParseHoleLayout(v, &why).has_value();
        if (!ok) r.error = SystemText(TextId::kOptionBadLayout, {why});
        break;
      }
      case kNoRegister:
        // Writes the same field as --register, so the later of the two on the command line
        // decides.
        o.registerLayout = "";
        break;
      case kRegisterEdge: {
        o.registerEdge = v;
        SheetEdge edge;
        // `edge` only receives the parser's result and is not used further; Options keeps the word
        // as typed.
        ok = ParseSheetEdge(v, edge);
        if (!ok)
          r.error =
              SystemText(TextId::kOptionBadChoice, {name, "top, bottom, left, right", "find", v});
        break;
      }
      case kRegisterFailure:
        o.registerFailure = v;
        ok = v == "leave" || v == "refuse";
        if (!ok) r.error = SystemText(TextId::kOptionBadChoice, {name, "leave", "refuse", v});
        break;
      case kRegisterTarget: {
        const auto comma = v.find(',');
        // Takes both parsed halves in turn and is then ignored: the calls only check the numbers,
        // and the text on each side of the comma is what gets stored.
        double mm;
        if (v == "layout") {
          // Stores a default-made value instead of leaving the field empty, so the option still
          // counts as given.
          o.registerTarget.emplace();
        } else if (comma != std::string::npos && ParseMillimetres(v.substr(0, comma), mm) &&
                   ParseMillimetres(v.substr(comma + 1), mm)) {
          o.registerTarget.emplace(v.substr(0, comma), v.substr(comma + 1));
        } else {
          r.error = SystemText(TextId::kOptionBadTarget, {v});
          ok = false;
        }
        break;
      }
      case kDpi:
        ok = number(1, 9600, o.dpi);
        break;
      case kScan:
        o.scan = true;
        // getopt_long hands over an optional value only when it is joined on, as in --scan=DEVICE.
        // In "--scan DEVICE" the word arrives as a file name instead, and the scan check after the
        // loop takes it from there.
        if (optarg) o.device = v;
        break;
      case kListDevices:
        o.listDevices = true;
        break;
      case kFormat:
        o.deviceFormat = v;
        break;
      case kWatch:
        o.watch = v;
        break;
      case kSource:
      case kMode: {
        // Both options accept one of two words, so c picks the field and the pair, and the check
        // and the message are shared.
        std::optional<std::string>& field = c == kSource ? o.source : o.mode;
        const char* a = c == kSource ? "flatbed" : "color";
        const char* b = c == kSource ? "adf" : "gray";
        field = v;
        ok = v == a || v == b;
        if (!ok) r.error = SystemText(TextId::kOptionBadChoice, {name, a, b, v});
        break;
      }
      case kResolution:
        ok = number(1, 9600, o.resolution);
        break;
      case kCount:
        ok = number(1, 1000000, o.count);
        break;
      case 'O': {
        // The first '=' divides the two: "a=b=c" gives the name "a" and the value "b=c". "a=" is
        // taken with an empty value, while "=x" is refused for want of a name. Repeats are all
        // kept, in the order given.
        const auto eq = v.find('=');
        ok = eq != std::string::npos && eq != 0;
        if (ok)
          o.deviceOptions.emplace_back(v.substr(0, eq), v.substr(eq + 1));
        else
          r.error = SystemText(TextId::kOptionBadDeviceValue, {v});
        break;
      }
      case 'q':
        o.quiet = true;
        break;
      case 'v':
        o.verbose = true;
        break;
      case 'h':
        o.help = true;
        break;
      case kVersion:
        o.version = true;
        break;
      case kFilesFrom:
        o.filesFrom = v;
        break;
      case '0':
        o.nulSeparated = true;
        break;
      case kNoClobber:
        o.noClobber = true;
        break;
      case kPrintWritten:
        o.printWritten = true;
        break;
      case kReport:
        o.report = v;
        break;
      case kDryRun:
        o.dryRun = true;
        break;
      case ':': {
        // The option as typed: a long one by its name or head, a short one by its letter.
        const std::string typed = argv[optind - 1];
        // In a bundle such as "-qo" the typed word is not the option itself, so a short option is
        // named from optopt, which holds the letter that lacks its value.
        return fail(
            SystemText(TextId::kOptionNeedsValue,
                       {typed.rfind("--", 0) == 0 ? typed : std::string("-") + char(optopt)}));
      }
      case '?': {
        // '?' covers three mistakes, told apart by optopt. A known value here means a long option
        // was given a value it does not take: --quiet=1 leaves 'q', --mask=1 leaves the flag's
        // number. An unknown short option leaves its letter, handled next, and an unknown or
        // ambiguous long one leaves 0.
        if (optopt != 0 && (optopt >= 256 || std::strchr(kShortOptions + 1, optopt)))
          return fail(SystemText(TextId::kOptionTakesNoValue, {OptionName(optopt, table)}));
        if (optopt != 0)
          return fail(SystemText(TextId::kUnknownOption, {std::string("-") + char(optopt)}));
        // optind already points past the word at fault, so the word is one place back.
        std::string typed = argv[std::min(optind, argc) - 1];
        // Cuts off a joined value so that only the name is looked up and shown. With no '=' find
        // gives npos, and the minimum leaves the text whole.
        typed.resize(std::min(typed.find('='), typed.size()));
        const std::vector<std::string> could = typed.rfind("--", 0) == 0
                                                   ? Candidates(typed.substr(2), table)
                                                   : std::vector<std::string>{};
        // "--th" fits thresholds, thin-main and thin-boundary, so it is reported as ambiguous with
        // all three listed.
        if (could.size() > 1) {
          std::string list;
          for (const std::string& n : could) list += (list.empty() ? "--" : ", --") + n;
          return fail(SystemText(TextId::kAmbiguousOption, {typed, list}));
        }
        return fail(SystemText(TextId::kUnknownOption, {typed}));
      }
      default:
        // Undoes the numbering of LongOptions: --no-thin-main arrives as kFlagOn + 3, where 3 / 2
        // picks row 1 and the odd remainder stores 0.
        if (c >= kFlagOn && c < kFlagOn + 2 * kFlagCount) {
          const Flag& f = kFlags[(c - kFlagOn) / 2];
          (o.*f.field) = (c - kFlagOn) % 2 == 0 ? 1 : 0;
        }
        break;
    }
    // Each case that clears `ok` has written r.error by now, so the caller sees the first bad
    // value and the rest of the line is not read.
    if (!ok) return r;
  }
  // getopt_long has moved the files behind the options in argv (not in the copies).
  for (int i = optind; i < argc; ++i) o.files.push_back(argv[i]);

  // These requests end the program without a run, so they skip the checks on combinations and need
  // no files. A bad value anywhere among the options has already been reported.
  if (o.help || o.version || o.listDevices) return r;
  // Only reached without --list-devices, the one use a format has.
  if (o.deviceFormat) return fail(std::string(SystemText(TextId::kFormatNeedsListDevices)));
  if (o.noProfile && o.profile) return fail(std::string(SystemText(TextId::kNoProfileAndProfile)));
  if (o.scan) {
    // A scan has no files: what stands alone names the device.
    if (!o.files.empty() && !o.device) {
      // Completes "--scan DEVICE": the first loose word becomes the device. With --scan=DEVICE the
      // device is already set, so a loose word stays in the list and is refused below.
      o.device = o.files.front();
      o.files.erase(o.files.begin());
    }
    // One message is kept, and a loose file name comes before --files-from and --same-name.
    if (!o.files.empty())
      r.error = SystemText(TextId::kScanTakesNoFiles, {o.files.front()});
    else if (o.filesFrom)
      r.error = SystemText(TextId::kScanTakesNoFiles, {*o.filesFrom});
    else if (o.sameName)
      r.error = SystemText(TextId::kSameNameNeedsFiles);
    return r;
  }
  if (o.watch) {
    // At least one of the two is present here, so filesFrom is read only when it holds a value.
    if (!o.files.empty() || o.filesFrom)
      r.error =
          SystemText(TextId::kWatchTakesNoFiles, {o.files.empty() ? *o.filesFrom : o.files[0]});
    else if (o.dryRun)
      r.error = SystemText(TextId::kWatchTakesNoFiles, {"--dry-run"});
    return r;
  }
  // Only a run over files gets this far, so scanner options have nothing to act on. They are
  // checked first: "--count 3" with no files is told that it needs --scan, not that files are
  // missing. An empty LIST cannot be noticed here, because the list is not opened by this
  // function.
  if (o.source || o.mode || o.resolution || o.count || !o.deviceOptions.empty())
    r.error = SystemText(TextId::kScannerOptionsNeedScan);
  else if (o.files.empty() && !o.filesFrom)
    r.error = SystemText(TextId::kNoFilesGiven);
  return r;
}

}  // namespace fenrik::cli
