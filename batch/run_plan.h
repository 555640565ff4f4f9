#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "batch/batch_engine.h"
#include "batch/naming.h"
#include "batch/settings.h"
#include "common/folder_lock.h"

// A run's planning, the same for the window and the tool: names, the output folder, the lock and
// the refusals. The plan reports what it found; the shells tell it, ask their own questions, and
// run what it planned.
namespace fenrik {

// Why a run, or one of its sheets, is refused, as the user is told it (with the cue "iya.wav").
struct PlanRefusal {
  enum class Kind {
    kNoDigitPlace,        // the template holds no '?'
    kDigitPlaceInFolder,  // a '?' of the template stands before its last '/'
    kNameTooLong,         // a name would pass 259 bytes
    kFolderUnusable,      // no file can be created in the output folder
    kFolderBusy,          // another run holds the output folder
    kOverwritesInput,     // an output or mask would replace a file the run reads
    kSameOutput,          // two inputs would write one file
    kOutputExists,        // an output is there already and the run may not replace it
    kRegisterUnusable,    // the registration settings cannot be used (the reason says why)
  };
  Kind kind;
  std::string name;    // the name that would have been formed, or the folder
  std::string text;    // filled from the catalogue
  std::string reason;  // the system's own cause, where there is one (strerror)
};

// A name template split, or the refusal of it.
struct PatternPlan {
  std::optional<NamePattern> pattern;
  std::optional<PlanRefusal> refusal;
};
PatternPlan PlanNamePattern(std::string_view folder, std::string_view nameTemplate);

// What a run opens with: its names and the first of them.
struct RunOpening {
  NamePattern pattern;
  int firstNumber = 0;
  std::string firstName;
  bool firstNameExists = false;  // a file of the first name can be opened (a shell may ask)
};
struct OpeningPlan {
  std::optional<RunOpening> opening;
  std::optional<PlanRefusal> refusal;
};
OpeningPlan PlanRunOpening(std::string_view folder, std::string_view nameTemplate, int firstNumber);

// The folder a run's files are really written to (the first name's, so a template that names a
// folder of its own counts), probed and locked for as long as the value lives; what a killed run
// left there is removed once the lock is held.
struct OutputFolder {
  std::string folder;  // ends in '/'
  std::string reason;  // why no file can be created there (strerror), with kFolderUnusable
  FolderLock lock;
  std::optional<PlanRefusal> refusal;
};
OutputFolder TakeOutputFolder(const RunOpening& opening);
// The same folder looked at without writing anything or taking the lock (a dry run): whether it
// is a folder this process may create files in, and if not, the refusal TakeOutputFolder would
// give, with the cause.
std::optional<PlanRefusal> LookAtOutputFolder(const RunOpening& opening);

// The folder the files named `firstName` go to: its part up to the last '/', or "./".
std::string FolderOfName(const std::string& firstName);

// A run over a list of files.
struct FileRunPlan {
  // In list order, a multi-page file as its pages; an entry whose name was refused has no output
  // and its refusedName.
  std::vector<SheetEntry> entries;
  // Refusals of the whole run (outputs in place of inputs, two inputs on one file): when any is
  // there, nothing may be written.
  std::vector<PlanRefusal> refusals;
};
// Refused too when PlanRegistration refuses. `basePath`: the composite base's file (empty for none
// or a scanned one). With `noClobber`, an output or mask that is there already refuses the run, as
// the first name's question would.
FileRunPlan PlanFileRun(const NamePattern& pattern, int firstNumber, bool sameName,
                        const std::vector<std::string>& inputs, const std::string& basePath,
                        const Settings& settings, bool noClobber = false);

// Registration settings that cannot be used (a hand-edited profile): the run does not start,
// rather than every sheet failing on them.
std::optional<PlanRefusal> PlanRegistration(const Settings& settings);

// A run from a scanner, whose names are not known before it: PlanRegistration's refusal, or whether
// the numbering from `firstNumber` (`count` sheets, or without end when 0) would come to the
// composite base's file.
std::optional<PlanRefusal> PlanScanRun(const NamePattern& pattern, int firstNumber, int count,
                                       const std::string& basePath, const Settings& settings);

}  // namespace fenrik
