#pragma once

namespace fenrik {

// The threads one sheet's work may take where someone waits for that sheet alone (the test run,
// the scanner loop, the preview). A batch of many sheets gives each one thread: its workers keep
// the cores busy already.
int LoneSheetThreads();

}  // namespace fenrik
