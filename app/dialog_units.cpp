/*
 * Turns dialog units into pixels: a font is measured once into base units, and the mapping
 * functions then scale by a quarter of the width and an eighth of the height. They share one
 * rounding helper and keep no state.
 */
#include "app/dialog_units.h"

#include <QFontMetrics>
#include <QString>

namespace fenrik {
namespace {

int MulDiv(int value, int numerator, int denominator) {
  // Widened first, so the product cannot overflow int.
  const long long p = static_cast<long long>(value) * numerator;
  const long long half = denominator / 2;
  // Division truncates toward zero, so negatives are rounded as positives and negated: -3 * 6 / 4
  // is -4.5 and gives -5. The denominator must be positive.
  return static_cast<int>(p >= 0 ? (p + half) / denominator : -((-p + half) / denominator));
}

}  // namespace

DialogBaseUnits MeasureBaseUnits(const QFont& font) {
  const QFontMetrics metrics(font);
  const int letters = metrics.horizontalAdvance(
      QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  // Dividing 52 letters' width by 26 gives twice the average, and adding 1 before halving rounds
  // it: 300 gives 11, then 6.
  return {(letters / 26 + 1) / 2, metrics.height()};
}

int DialogXToPixels(int x, const DialogBaseUnits& units) { return MulDiv(x, units.width, 4); }
int DialogYToPixels(int y, const DialogBaseUnits& units) { return MulDiv(y, units.height, 8); }

QRect DialogRectToPixels(int x, int y, int w, int h, const DialogBaseUnits& units) {
  // Position and extent are mapped apart, as the dialog manager creates a template's controls.
  return QRect(DialogXToPixels(x, units), DialogYToPixels(y, units), DialogXToPixels(w, units),
               DialogYToPixels(h, units));
}

QSize DialogSizeToPixels(int w, int h, const DialogBaseUnits& units) {
  return QSize(DialogXToPixels(w, units), DialogYToPixels(h, units));
}

QFont DialogTemplateFont() {
  QFont font(QString::fromUtf8("ＭＳ Ｐゴシック"));
  font.setPointSize(9);
  return font;
}

}  // namespace fenrik
