/*
 * Lays out a small window with two file name labels, a bar and a cancel button, all placed in
 * dialog units scaled to the font. The widgets are built once; Create and Destroy only show and
 * hide them, and exists_ says whether the window counts as open. The setters return at once while
 * it does not, so Create has to come before any range, position or file names. Cancelling goes
 * through reject, which hands over to the handler if one is set.
 */
#include "app/progress_dialog.h"

#include <QCursor>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>

#include <algorithm>

namespace fenrik {
namespace {

// Dialog units of the template's font, measured as Windows measures them.
struct Units {
  int x, y;
};

// The width is the mean over 52 letters, rounded: a total of 340 gives 340 / 26 = 13, then (13 +
// 1) / 2 = 7.
Units MeasureUnits(const QFont& font) {
  const QFontMetrics m(font);
  const int letters =
      m.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  return {(letters / 26 + 1) / 2, m.height()};
}

// Adding half the divisor rounds to nearest for values from 0 up: 7 * 6 / 4 = 10.5 gives 11.
int MulDiv(int v, int num, int den) { return (v * num + den / 2) / den; }

QRect Place(const Units& u, int x, int y, int w, int h) {
  return QRect(MulDiv(x, u.x, 4), MulDiv(y, u.y, 8), MulDiv(w, u.x, 4), MulDiv(h, u.y, 8));
}

template <class W>
W* Control(QWidget* parent, int id, const Units& u, int x, int y, int w, int h) {
  auto* c = new W(parent);
  if (id) c->setObjectName(QString::number(id));
  c->setGeometry(Place(u, x, y, w, h));
  return c;
}

}  // namespace

ProgressDialog::ProgressDialog(QWidget* owner) : QDialog(owner) {
  QFont font(QString::fromUtf8("ＭＳ Ｐゴシック"));
  font.setPointSize(9);
  setFont(font);
  setObjectName(QStringLiteral("130"));
  setWindowTitle(tr("只今処理中です..★."));
  setModal(false);
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  const Units u = MeasureUnits(font);
  setFixedSize(Place(u, 0, 0, 247, 91).size());

  input_ = Control<QLabel>(this, 1032, u, 7, 7, 233, 11);
  auto* arrows = Control<QLabel>(this, 0, u, 7, 21, 22, 11);
  arrows->setText(QString::fromUtf8("↓↓"));
  output_ = Control<QLabel>(this, 1033, u, 7, 35, 233, 11);
  bar_ = Control<QProgressBar>(this, 1031, u, 7, 48, 233, 18);
  bar_->setTextVisible(false);
  auto* cancel = Control<QPushButton>(this, 2, u, 97, 70, 50, 14);
  cancel->setText(tr("ｷｬﾝｾﾙ"));
  // Otherwise Enter could press this button and cancel the batch.
  cancel->setAutoDefault(false);
  connect(cancel, &QPushButton::clicked, this, &ProgressDialog::reject);
}

ProgressDialog::~ProgressDialog() = default;

void ProgressDialog::Create() {
  if (!exists_) {
    input_->clear();
    output_->clear();
    bar_->setRange(0, 100);
    bar_->setValue(0);
    // Centred on the mouse, kept on its screen.
    QRect r(QPoint(0, 0), size());
    r.moveCenter(QCursor::pos());
    if (const QScreen* s = QGuiApplication::screenAt(QCursor::pos())) {
      const QRect area = s->availableGeometry();
      // With a screen spanning 0 to 1919 and a window 371 wide, left is at most 1548. The inner
      // max keeps the clamp's bounds in order when the window is wider than the screen; it then
      // sits at the left edge.
      r.moveLeft(
          std::clamp(r.left(), area.left(), std::max(area.left(), area.right() - r.width())));
      r.moveTop(std::clamp(r.top(), area.top(), std::max(area.top(), area.bottom() - r.height())));
    }
    move(r.topLeft());
    exists_ = true;
  }
  show();
}

void ProgressDialog::Destroy() {
  if (!exists_) return;
  exists_ = false;
  hide();
}

void ProgressDialog::SetProgressRange(int low, int high) {
  if (!exists_) return;
  // The control keeps 16 bits of each bound.
  bar_->setRange(static_cast<std::uint16_t>(low), static_cast<std::uint16_t>(high));
}

void ProgressDialog::SetProgressPos(int pos) {
  if (!exists_) return;
  // QProgressBar ignores a value outside its range, so without the clamp the bar would stay where
  // it was.
  bar_->setValue(std::clamp(pos, bar_->minimum(), bar_->maximum()));
}

void ProgressDialog::SetFileNames(const std::string& input, const std::string& output) {
  if (!exists_) return;
  input_->setText(QString::fromStdString(input));
  output_->setText(QString::fromStdString(output));
}

int ProgressDialog::ProgressPos() const { return bar_->value(); }

// The base class's reject is not called, so with a handler the window stays up until Destroy, and
// each further press calls the handler again.
void ProgressDialog::reject() {
  if (!exists_) return;
  // A running batch is told, and closes the window once the sheet in hand has ended; with no
  // batch to tell the window goes at once.
  if (onCancel_)
    onCancel_();
  else
    Destroy();
}

}  // namespace fenrik
