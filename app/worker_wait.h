#pragma once

class QWidget;

namespace fenrik {

// Before the program ends: while scanner workers still run, a small window with their count
// stays up (the event loop runs, so their message boxes still work) until the last one is done.
void WaitForScanWorkers(QWidget* parent);

}  // namespace fenrik
