#pragma once

#include <QFont>
#include <QRect>
#include <QSize>

namespace fenrik {

// A dialog template's font measured the way Windows measures it for dialog units.
struct DialogBaseUnits {
  int width = 0;   // (width of "A".."Z" "a".."z" / 26 + 1) / 2
  int height = 0;  // the font's height
};

DialogBaseUnits MeasureBaseUnits(const QFont& font);

// Dialog units to pixels, rounded as MulDiv rounds (half away from zero).
int DialogXToPixels(int x, const DialogBaseUnits& units);
int DialogYToPixels(int y, const DialogBaseUnits& units);
QRect DialogRectToPixels(int x, int y, int w, int h, const DialogBaseUnits& units);
QSize DialogSizeToPixels(int w, int h, const DialogBaseUnits& units);

// The font every dialog template names, and its 9 points. The family is substituted at start.
QFont DialogTemplateFont();

}  // namespace fenrik
