#pragma once

#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QSpinBox>

#include "imaging/dib.h"

namespace fenrik {

// A colour swatch: a static with a black frame, and a black-outlined rectangle from (0, 0) to
// (40, 20) filled with the colour, clipped to the static.
class SwatchWidget : public QFrame {
  Q_OBJECT
 public:
  explicit SwatchWidget(QWidget* parent = nullptr);
  void SetColor(ColorRef color);
  ColorRef Color() const { return color_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  ColorRef color_ = 0;
};

// An edit with its up-down control. A number out of range may be typed; leaving the edit then
// shows the last valid position again, as the up-down keeps it.
class UpDownSpinBox : public QSpinBox {
  Q_OBJECT
 public:
  explicit UpDownSpinBox(QWidget* parent = nullptr);

 protected:
  QValidator::State validate(QString& text, int& pos) const override;
};

// The format list of the template's width: the desktop style keeps wider margins beside the text
// than the template's platform, which would cut off the last character of "Orvia Paint形式".
class TemplateComboBox : public QComboBox {
  Q_OBJECT
 public:
  explicit TemplateComboBox(QWidget* parent = nullptr);
};

// A group box as the template's platform draws one: an etched frame over the whole rectangle but
// for its top, which runs through the middle of the caption; the caption sits just inside the
// left corner on the window's background. It takes no focus and no clicks.
class TemplateGroupBox : public QGroupBox {
  Q_OBJECT
 public:
  explicit TemplateGroupBox(const QString& caption, QWidget* parent = nullptr);
  // Where the frame's outer edge runs and where the caption is, in the box's own coordinates.
  QRect FrameRect() const;
  QRect CaptionRect() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace fenrik
