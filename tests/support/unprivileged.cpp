/*
 * Gives up root in two ways: inside a forked child for a function, and through a setpriv prefix
 * for a program.
 */
#include "tests/support/unprivileged.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace fenrik::testing {

int RunUnprivileged(const std::function<int()>& body) {
  const pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
    // The user id goes last: once it is dropped, the process no longer has the right to change its
    // groups.
    if (::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
         ::setresuid(kNobody, kNobody, kNobody) != 0))
      ::_exit(125);
    ::_exit(body());
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0)
    if (errno != EINTR) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> UnprivilegedCommand() {
  if (::geteuid() != 0) return {};
  const std::string id = std::to_string(kNobody);
  return {"setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups", "--"};
}

}  // namespace fenrik::testing
