#pragma once

#include <string>
#include <vector>

namespace fenrik {
class Notifier;
}

namespace fenrik::cli {

// SIGINT, SIGTERM and SIGHUP end a run in two steps. The first asks it to stop: no sheet starts
// after it, the sheets running finish and write what they make. A second one ends the process
// at once, after removing the temporary files of the sheets still being written; no sheet's
// files are made or renamed after it. The lines that say so are in the language in force when
// this is called. The signals are taken on a thread of their own: call this
// before any other thread starts, since each inherits the block that keeps them from it.
void InstallStopSignals();

// Whether a progress line stands unended on the terminal, so that a signal's line is put on a
// line of its own; kept by the console.
void SetProgressLineShown(bool shown);

// The first of those signals that came, 0 while none has.
int StopSignal();

// Tells that the signal stopped the run, and every file it wrote.
void TellStopped(Notifier& notifier, int signo, const std::vector<std::string>& written);

// The exit status of a run that a signal stopped: 128 + its number (130, 143, 129).
inline int SignalExitCode(int signo) { return 128 + signo; }

}  // namespace fenrik::cli
