// The main dialog's way into the preview.
#include "app/main_dialog.h"
#include "app/preview_window.h"
#include "batch/profile.h"

namespace fenrik {

void MainDialog::OpenPreview() {
  if (!preview_) {
    preview_ = new PreviewWindow(*this);
    Profile profile;
    profile.Load(services_.profilePath);  // unreadable: the defaults, as for the dialog
    preview_->RestorePlacement(LoadPreviewPlacement(profile));
  }
  preview_->show();
  preview_->raise();
  preview_->activateWindow();
}

}  // namespace fenrik
