#pragma once

#include <string>

namespace fenrik::support {

// Points SANE at a private configuration folder whose dll.conf lists only the virtual `test` and
// `pnm` backends, so no test probes the network or real hardware. Call before SANE is first used
// in the process; later calls return the same folder.
std::string UsePrivateSaneConfig();

}  // namespace fenrik::support
