#pragma once

#include <functional>
#include <string>
#include <vector>

namespace fenrik::testing {

// The user that tests run as when they need file permissions and process limits to hold: root
// passes both by.
inline constexpr unsigned kNobody = 65534;

// Runs `body` in a forked child, dropped to nobody first when the tests run as root. Returns the
// child's exit code (what `body` returned), or -1 when it did not exit normally.
int RunUnprivileged(const std::function<int()>& body);

// The words that start a program the same way: setpriv down to nobody when root, none otherwise.
std::vector<std::string> UnprivilegedCommand();

}  // namespace fenrik::testing
