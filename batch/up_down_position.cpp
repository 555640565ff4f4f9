/*
 * Takes the low 16 bits as signed, then clamps: 65535 is -1, giving 0 in 0..255.
 */
#include "batch/up_down_position.h"

#include <algorithm>
#include <cstdint>

namespace fenrik {

int UpDownPosition(int stored, int low, int high) {
  const auto position = static_cast<std::int16_t>(static_cast<std::uint16_t>(stored & 0xFFFF));
  return std::clamp<int>(position, low, high);
}

}  // namespace fenrik
