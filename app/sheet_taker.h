#pragma once

#include <cstdint>
#include <memory>

#include "imaging/dib.h"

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

}  // namespace fenrik
