#include "app/main_dialog_widgets.h"

#include <QPainter>
#include <QProxyStyle>
#include <QStyleOptionComboBox>

namespace fenrik {

SwatchWidget::SwatchWidget(QWidget* parent) : QFrame(parent) {
  setFrameStyle(QFrame::Box | QFrame::Plain);
  setLineWidth(1);
  QPalette p = palette();
  p.setColor(QPalette::WindowText, Qt::black);
  setPalette(p);
}

void SwatchWidget::SetColor(ColorRef color) {
  color_ = color;
  update();
}

void SwatchWidget::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  QPainter painter(this);
  painter.setClipRect(rect());
  painter.setPen(QPen(Qt::black, 0));
  painter.setBrush(QColor(RedOf(color_), GreenOf(color_), BlueOf(color_)));
  // A GDI rectangle from (0, 0) to (40, 20) covers columns 0..39 and rows 0..19.
  painter.drawRect(0, 0, 39, 19);
}

UpDownSpinBox::UpDownSpinBox(QWidget* parent) : QSpinBox(parent) {
  // The value follows the edit only when it is left, so a half-typed number never becomes the
  // position that an out-of-range text falls back to.
  setKeyboardTracking(false);
}

QValidator::State UpDownSpinBox::validate(QString& text, int& pos) const {
  const QValidator::State state = QSpinBox::validate(text, pos);
  if (state != QValidator::Invalid) return state;
  QString digits = text.trimmed();
  digits.remove(locale().groupSeparator());
  if (!digits.isEmpty() && digits.size() <= 9) {
    bool isNumber = false;
    digits.toInt(&isNumber);
    if (isNumber) return QValidator::Intermediate;
  }
  return state;
}

namespace {

class NarrowComboMarginStyle : public QProxyStyle {
 public:
  QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                       const QWidget* widget) const override {
    QRect r = QProxyStyle::subControlRect(control, option, sub, widget);
    if (control == CC_ComboBox && sub == SC_ComboBoxEditField) r.adjust(-2, 0, 2, 0);
    return r;
  }
};

}  // namespace

TemplateComboBox::TemplateComboBox(QWidget* parent) : QComboBox(parent) {
  auto* narrow = new NarrowComboMarginStyle;
  narrow->setParent(this);
  setStyle(narrow);
}

}  // namespace fenrik
