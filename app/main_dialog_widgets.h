#pragma once

#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QListWidget>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <functional>
#include <string>
#include <vector>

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

// The file list box. Its frame takes the highlight colour while it has the focus, and with no entry
// to carry the focus a focus frame is drawn where the first entry would be. Sheet files dropped on
// it are handed on, as DroppedSheetFiles tells them from the rest.
class FileListBox : public QListWidget {
  Q_OBJECT
 public:
  using DropTaker =
      std::function<void(std::vector<std::string> sheets, std::vector<std::string> others)>;
  explicit FileListBox(QWidget* parent = nullptr);
  // Drops are refused while `open` says no, and those with no sheet file in them.
  void TakeDrops(std::function<bool()> open, DropTaker take);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void ShowFocus(bool focused);
  bool Open() const;

  std::function<bool()> dropsOpen_;
  DropTaker takeDrop_;
  bool offersSheets_ = false;  // the drag under way has a sheet file in it
};

// The path as it fits `width` pixels with its file name whole: the folder loses its beginning first
// ("…ime/cut12/p1.bmp"); the name loses its middle only when it alone is wider than the room.
QString ElidePath(const QString& path, const QFontMetrics& metrics, int width);

// The file list's entries: each shown with ElidePath so that its file name is always seen, the
// whole path as its tooltip.
class PathItemDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // What the entry shows in that view, as it is laid out now.
  QString ShownText(const QAbstractItemView& view, const QModelIndex& index) const;
  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override;

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

}  // namespace fenrik
