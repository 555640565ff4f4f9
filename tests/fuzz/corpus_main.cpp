#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Replays a fuzz target's regression corpus without libFuzzer: every file of the folder (listed as
// the test runs, so a file dropped there is read next time) through the target's
// LLVMFuzzerTestOneInput, each in a child process of its own, so that a crash, a sanitizer's
// report, a leak or a hang is told with the file's name and the rest still run.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

// As `make fuzz` gives each input (libFuzzer's -timeout), with room for a sanitizer build.
constexpr unsigned kSecondsPerInput = 60;

std::string Ending(int status) {
  if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) {
    if (WTERMSIG(status) == SIGALRM)
      return "still running after " + std::to_string(kSecondsPerInput) + " s";
    const char* name = sigabbrev_np(WTERMSIG(status));
    return std::string("signal SIG") + (name ? name : std::to_string(WTERMSIG(status)).c_str());
  }
  return "status " + std::to_string(status);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s CORPUS_FOLDER\n", argv[0]);
    return 2;
  }
  namespace fs = std::filesystem;
  std::error_code ec;
  std::vector<fs::path> inputs;
  for (const fs::directory_entry& e : fs::directory_iterator(argv[1], ec))
    if (e.is_regular_file()) inputs.push_back(e.path());
  if (ec || inputs.empty()) {
    std::fprintf(stderr, "%s: no inputs there%s%s\n", argv[1], ec ? ": " : "",
                 ec ? ec.message().c_str() : "");
    return 1;
  }
  std::sort(inputs.begin(), inputs.end());
  int failed = 0;
  for (const fs::path& input : inputs) {
    std::ifstream in(input, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    if (!in.eof() && in.fail()) {
      std::fprintf(stderr, "FAILED %s: cannot be read\n", input.c_str());
      ++failed;
      continue;
    }
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0) {
      std::perror("fork");
      return 1;
    }
    if (child == 0) {
      ::alarm(kSecondsPerInput);
      LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
      std::exit(0);  // static destructors and the leak check run as at a normal end
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::fprintf(stderr, "FAILED %s: %s\n", input.c_str(), Ending(status).c_str());
      ++failed;
    }
  }
  std::printf("%s: %zu inputs read, %d failed\n", argv[1], inputs.size(), failed);
  return failed ? 1 : 0;
}
