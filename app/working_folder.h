#pragma once

#include <string>

namespace fenrik {

// Enters the folder; false (and the process's folder unchanged) when it cannot be entered.
bool EnterWorkingFolder(const std::string& folder);
// The process's working folder; empty when it cannot be had.
std::string CurrentWorkingFolder();

}  // namespace fenrik
