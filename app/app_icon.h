#pragma once

#include <QIcon>

namespace fenrik {

// Icon 128: the window's large and small icon, the About box's picture.
QIcon AppIcon();

}  // namespace fenrik
