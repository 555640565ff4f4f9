#include "imaging/imaging_service.h"

// Until a scanner backend exists there is no device: the window opens in file input.
namespace fenrik {

int TWAIN_IsAvailable() { return 0; }
void TWAIN_SelectImageSource() {}
DibHandle TWAIN_AcquireNative(unsigned) { return nullptr; }

}  // namespace fenrik
