/*
 * Builds a SANE configuration folder named after the process id on the first call, points the
 * environment at it and deletes it at exit; later calls just return the stored path.
 */
#include "tests/support/sane_config.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace fenrik::support {
namespace {
std::filesystem::path& Folder() {
  static std::filesystem::path* p = new std::filesystem::path;  // outlives every static user
  return *p;
}
}  // namespace

std::string UsePrivateSaneConfig() {
  static const std::string dir = [] {
    namespace fs = std::filesystem;
    const fs::path d = fs::temp_directory_path() / ("fenrik-sane-" + std::to_string(::getpid()));
    fs::create_directories(d);
    std::ofstream(d / "dll.conf") << "test\npnm\n";
    // One virtual test scanner is enough; the default is two.
    std::ofstream(d / "test.conf") << "number_of_devices 1\n";
    ::setenv("SANE_CONFIG_DIR", d.c_str(), 1);
    Folder() = d;
    std::atexit([] {
      // Taking an error_code keeps a failed removal from throwing, which in an exit handler would
      // call std::terminate.
      std::error_code ec;
      std::filesystem::remove_all(Folder(), ec);
    });
    return d.string();
  }();
  return dir;
}

}  // namespace fenrik::support
