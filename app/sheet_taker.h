#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "imaging/dib.h"
#include "scan/sane_options.h"

namespace fenrik {

// Where the sheets of a stack in the document feeder go as they arrive: the capture loop, which
// names each one and starts its job. Called on the GUI thread.
class SheetTaker {
 public:
  virtual ~SheetTaker() = default;
  // A press of Scan on the feeder begins: the counts below start again from it.
  virtual void BeginStack() = 0;
  // On the reading thread, as soon as a sheet is read whole and before it waits to be taken:
  // waits while the sheets in hand fill the memory budget, so the next sheet is not started
  // until there is room. The hold goes with the sheet, and gives its room back when dropped.
  virtual std::shared_ptr<void> MakeRoom(const std::uint8_t* sheet) = 0;
  // Takes a sheet that has just been read whole, with its hold. False when no further sheet is
  // wanted (the user was told why): the stack then ends after the sheet being read.
  virtual bool Take(UniqueDib sheet, std::shared_ptr<void> hold) = 0;
  // Of the sheets taken since BeginStack: those whose jobs have not ended yet, and those written
  // whole.
  virtual int Pending() const = 0;
  virtual int Written() const = 0;
};

// What one scan dialog gave.
struct Acquisition {
  UniqueDib sheet;  // one sheet (flatbed, or the feeder with no taker); null when none
  int stacks = 0;   // feeder stacks read to their end, their sheets handed to the taker
};

// The imaging service's scanner half, over SANE. Acquire, select and the availability test run on
// the GUI thread only. Nonzero when SANE lists a device.
int TWAIN_IsAvailable();
// Lets the user choose the scanner through the installed device list; the choice holds until the
// program ends.
void TWAIN_SelectImageSource();
// One sheet through the installed scan dialog, in colour or any mode; null when
// nothing came (cancelled, closed, device error, or no dialog installed).
DibHandle TWAIN_AcquireNative(ScanColorMode mode);
// The scan dialog with a place for a stack: on the document feeder one press reads sheets until
// the feeder is empty, each handed to `taker`; otherwise one sheet, as TWAIN_AcquireNative.
Acquisition AcquireSheets(ScanColorMode mode, SheetTaker* taker);

// The window installs the device list and the scan dialog once at start.
using SourcePicker = std::function<void()>;
void InstallSourcePicker(SourcePicker picker);
using ScanDialogRunner = std::function<Acquisition(ScanColorMode mode, SheetTaker* taker)>;
void InstallScanDialog(ScanDialogRunner runner);

}  // namespace fenrik
