// The run and composite buttons of the main dialog.
#include <QAbstractButton>

#include "app/main_dialog.h"
#include "app/main_dialog_template.h"
#include "imaging/imaging_service.h"

namespace fenrik {

void MainDialog::OnOK() {}

void MainDialog::OnTestButton() {}

void MainDialog::OnCompositeButton() {}

void MainDialog::OnSelectSource() { TWAIN_SelectImageSource(); }

void MainDialog::EndCompositeMode() {
  Button(id::kComposite)->setText(QString::fromUtf8("合成ﾓｰﾄﾞにする"));
}

}  // namespace fenrik
