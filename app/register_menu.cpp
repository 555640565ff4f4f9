// The main dialog's way into peg-hole registration's settings.
#include "app/main_dialog.h"
#include "app/register_dialog.h"

namespace fenrik {

void MainDialog::OpenRegisterDialog() {
  RegisterDialog dialog(settings_.registration, this);
  if (dialog.exec() != QDialog::Accepted) return;
  settings_.registration = dialog.settings();
  emit jobSettingsChanged();  // the preview shows the sheet registered, or no longer
}

}  // namespace fenrik
