#include "app/app_icon.h"

// Resources of a static library must be registered by name before use.
static void InitFenrikResources() { Q_INIT_RESOURCE(fenrik); }

namespace fenrik {

QIcon AppIcon() {
  InitFenrikResources();
  return QIcon(QStringLiteral(":/fenrik/icon128.png"));
}

}  // namespace fenrik
