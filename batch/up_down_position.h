#pragma once

namespace fenrik {

// The position an up-down control shows for a stored value: its low 16 bits as a signed short,
// held to the control's range. A stored start number or threshold reaches a run this way, from
// the window or the tool alike.
int UpDownPosition(int stored, int low, int high);

}  // namespace fenrik
