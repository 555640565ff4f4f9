#pragma once

#include <string>
#include <vector>

namespace fenrik::testing {

struct ProgramRun {
  int exitCode = -1;   // -1 when the program could not be started or did not exit normally
  std::string output;  // standard output and standard error, interleaved
};

// Runs argv[0] (found on PATH) with the arguments as they are: no shell in between.
ProgramRun RunProgram(const std::vector<std::string>& argv);
// The same with `input` as its standard input (a pipe that closes after it).
ProgramRun RunProgram(const std::vector<std::string>& argv, const std::string& input);

// Runs a Python snippet under Debian's own interpreter (which has Pillow and numpy), with the
// arguments as sys.argv[1:]. Returns what it printed; a failing snippet fails the calling test.
std::string RunPython(const std::string& snippet, const std::vector<std::string>& args);
// One interpreter for a whole table: `snippet` defines check(path), which prints what it finds in
// one file; it is called on each path in turn. Returns what each call printed, in the order of
// `paths` (an exception's type and text in place of a file's output).
std::vector<std::string> RunPythonOnEach(const std::string& snippet,
                                         const std::vector<std::string>& paths);

// `pngcheck -v` on the file.
ProgramRun Pngcheck(const std::string& file);
// The chunk names in file order, as pngcheck lists them.
std::vector<std::string> PngChunks(const std::string& pngcheckOutput);

}  // namespace fenrik::testing
