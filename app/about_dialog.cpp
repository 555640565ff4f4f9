/*
 * Builds a fixed-size modal box whose layout is given in dialog units and turned into pixels. The
 * template font has to be set before it is measured, since the one measurement scales the box and
 * its controls alike.
 */
#include "app/about_dialog.h"

#include <QLabel>
#include <QPushButton>

#include "app/dialog_units.h"
#include "common/version.h"

namespace fenrik {

AboutDialog::AboutDialog(const QIcon& icon, QWidget* parent) : QDialog(parent) {
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setWindowTitle(tr("ﾊﾞｰｼﾞｮﾝ情報 %1").arg(QStringLiteral(FENRIK_PRODUCT_NAME)));
  setFont(DialogTemplateFont());
  const DialogBaseUnits units = MeasureBaseUnits(font());
  // With base units of 6 by 12, for example, 217 by 55 becomes 326 by 83 pixels.
  setFixedSize(DialogSizeToPixels(217, 55, units));

  auto* picture = new QLabel(this);
  picture->setObjectName(QStringLiteral("128"));
  picture->setPixmap(icon.pixmap(32, 32));
  // Only the corner follows the font; the picture keeps its 32 pixels, so the zero extents go
  // unused.
  picture->setGeometry(QRect(DialogRectToPixels(11, 17, 0, 0, units).topLeft(), QSize(32, 32)));

  auto* name = new QLabel(QStringLiteral(FENRIK_NAME_AND_VERSION), this);
  name->setGeometry(DialogRectToPixels(40, 10, 119, 8, units));
  auto* line2 = new QLabel(tr("鉛筆の線画を彩色用の線画にします"), this);
  line2->setGeometry(DialogRectToPixels(40, 25, 119, 8, units));

  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setObjectName(QStringLiteral("1"));
  ok->setDefault(true);
  ok->setGeometry(DialogRectToPixels(178, 7, 32, 14, units));
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

}  // namespace fenrik
