/*
 * Runs external programs and Python checks and hands back what they print. All launches go through
 * Run, which starts the program with its output on a pipe, drains that pipe to the end and then
 * collects the exit status. The Python helpers build a command line on top of it, and the pngcheck
 * helpers run that tool and pick chunk names from its text.
 */
#include "tests/support/readers.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <sstream>

extern char** environ;

namespace fenrik::testing {

namespace {

ProgramRun Run(const std::vector<std::string>& argv, const std::optional<std::string>& input) {
  ProgramRun run;
  int pipeFd[2];
  if (pipe(pipeFd) != 0) return run;
  int inFd[2] = {-1, -1};
  if (input) {
    // Small enough for the pipe to hold it all: written before the program starts, so it is
    // there however the program reads it, and no write meets a reader that has gone.
    const bool ok =
        input->size() <= 4096 && pipe(inFd) == 0 &&
        write(inFd[1], input->data(), input->size()) == static_cast<ssize_t>(input->size());
    // The write end is closed even on success, so the program meets end of file after the input.
    // On failure the other open ends go too.
    for (int fd : {inFd[1], ok ? -1 : inFd[0], ok ? -1 : pipeFd[0], ok ? -1 : pipeFd[1]})
      if (fd >= 0) close(fd);
    if (!ok) return run;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (input) {
    posix_spawn_file_actions_adddup2(&actions, inFd[0], STDIN_FILENO);
    posix_spawn_file_actions_addclose(&actions, inFd[0]);
  }
  posix_spawn_file_actions_addclose(&actions, pipeFd[0]);
  posix_spawn_file_actions_adddup2(&actions, pipeFd[1], STDOUT_FILENO);
  // Both streams share one pipe, so error messages land in `output` along with normal text.
  posix_spawn_file_actions_adddup2(&actions, pipeFd[1], STDERR_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeFd[1]);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's copy must be closed before reading: while any write end is open, the read loop
  // never sees end of file.
  close(pipeFd[1]);
  if (input) close(inFd[0]);
  if (rc == 0) {
    char buf[4096];
    // Drained before waitpid: a program that prints more than the pipe holds would block on its
    // write while the parent waited for its exit.
    for (;;) {
      const ssize_t n = read(pipeFd[0], buf, sizeof buf);
      if (n > 0) {
        run.output.append(buf, static_cast<std::size_t>(n));
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else {
        break;
      }
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A program ended by a signal has no exit code and reports -1.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  } else {
    run.output = "could not start " + argv[0];
  }
  close(pipeFd[0]);
  return run;
}

}  // namespace

// Without input the program inherits this process's stdin; an empty input string gives it
// immediate end of file instead.
ProgramRun RunProgram(const std::vector<std::string>& argv) { return Run(argv, std::nullopt); }

ProgramRun RunProgram(const std::vector<std::string>& argv, const std::string& input) {
  return Run(argv, input);
}

std::string RunPython(const std::string& snippet, const std::vector<std::string>& args) {
  std::vector<std::string> argv = {FENRIK_PYTHON, "-c", snippet};
  argv.insert(argv.end(), args.begin(), args.end());
  const ProgramRun run = RunProgram(argv);
  // A non-fatal check, so the output is still returned after a failure.
  EXPECT_EQ(run.exitCode, 0) << run.output;
  return run.output;
}

// One interpreter serves all the paths. The snippet must define check(path); an exception it
// raises becomes an error line in that path's own record, and the remaining paths still run.
std::vector<std::string> RunPythonOnEach(const std::string& snippet,
                                         const std::vector<std::string>& paths) {
  // A record separator after each file's output: no text a check prints holds one.
  const std::string driver = snippet + R"(
import sys as _sys
for _path in _sys.argv[1:]:
    try:
        check(_path)
    except Exception as _e:
        print('error:', type(_e).__name__, _e)
    print('\x1e', flush=True)
)";
  const std::string all = RunPython(driver, paths);
  std::vector<std::string> each;
  std::size_t from = 0;
  // The step of 2 skips the separator and the newline print adds after it.
  for (std::size_t end; (end = all.find("\x1e\n", from)) != std::string::npos; from = end + 2)
    each.push_back(all.substr(from, end - from));
  EXPECT_EQ(each.size(), paths.size()) << all;
  // Keeps one entry per path even after a mismatch, so callers can index by path; missing ones are
  // empty.
  each.resize(paths.size());
  return each;
}

ProgramRun Pngcheck(const std::string& file) { return RunProgram({"pngcheck", "-v", file}); }

std::vector<std::string> PngChunks(const std::string& pngcheckOutput) {
  std::vector<std::string> chunks;
  std::istringstream in(pngcheckOutput);
  std::string line;
  while (std::getline(in, line)) {
    // The type is the four characters after "chunk ": "chunk IHDR at offset ..." yields IHDR.
    // Requiring both phrases skips other lines that mention chunks.
    const auto at = line.find("chunk ");
    if (at != std::string::npos && line.find(" at offset ") != std::string::npos)
      chunks.push_back(line.substr(at + 6, 4));
  }
  return chunks;
}

}  // namespace fenrik::testing
