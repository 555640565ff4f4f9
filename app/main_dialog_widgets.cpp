#include "app/main_dialog_widgets.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHelpEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionFocusRect>
#include <QToolTip>

#include "app/sheet_sources.h"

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

TemplateGroupBox::TemplateGroupBox(const QString& caption, QWidget* parent)
    : QGroupBox(caption, parent) {
  setFocusPolicy(Qt::NoFocus);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

QRect TemplateGroupBox::FrameRect() const {
  // The platform puts the top line at half the font's height, less one.
  const int top = fontMetrics().height() / 2 - 1;
  return QRect(0, top, width(), height() - top);
}

QRect TemplateGroupBox::CaptionRect() const {
  // Seven pixels in from the left, one above the box's top, so that the line halves it.
  const QFontMetrics m = fontMetrics();
  return QRect(7, -1, m.horizontalAdvance(title()), m.height());
}

void TemplateGroupBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect f = FrameRect();
  // Etched: a shadow line with a light one inside it on the top and left, outside it on the
  // bottom and right.
  painter.setPen(palette().color(QPalette::Light));
  painter.drawRect(f.adjusted(1, 1, -1, -1));
  painter.setPen(palette().color(QPalette::Mid));
  painter.drawRect(f.adjusted(0, 0, -2, -2));
  if (title().isEmpty()) return;
  const QRect caption = CaptionRect();
  // Two pixels of background either side keep the line off the caption.
  painter.fillRect(caption.adjusted(-2, 0, 2, 0), palette().window());
  painter.setPen(
      palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
  painter.drawText(caption, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, title());
}

FileListBox::FileListBox(QWidget* parent) : QListWidget(parent) {}

void FileListBox::TakeDrops(std::function<bool()> open, DropTaker take) {
  dropsOpen_ = std::move(open);
  takeDrop_ = std::move(take);
  setAcceptDrops(true);
  viewport()->setAcceptDrops(true);
}

bool FileListBox::Open() const { return takeDrop_ && (!dropsOpen_ || dropsOpen_()); }

void FileListBox::dragEnterEvent(QDragEnterEvent* event) {
  // The files are read from the program they come from once a drag, not at every move.
  offersSheets_ = event->mimeData() && !DroppedSheetFiles(*event->mimeData()).empty();
  if (offersSheets_ && Open())
    event->acceptProposedAction();
  else
    event->ignore();
}

void FileListBox::dragMoveEvent(QDragMoveEvent* event) {
  // Asked again on every move: a batch may have started since the drag came in.
  if (offersSheets_ && Open())
    event->acceptProposedAction();
  else
    event->ignore();
}

void FileListBox::dropEvent(QDropEvent* event) {
  std::vector<std::string> others;
  std::vector<std::string> sheets = event->mimeData()
                                        ? DroppedSheetFiles(*event->mimeData(), &others)
                                        : std::vector<std::string>();
  if (!Open() || sheets.empty()) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  takeDrop_(std::move(sheets), std::move(others));
}

void FileListBox::paintEvent(QPaintEvent* event) {
  QListWidget::paintEvent(event);
  if (!hasFocus() || currentIndex().isValid()) return;
  QPainter painter(viewport());
  QStyleOptionFocusRect focus;
  focus.initFrom(this);
  focus.rect = QRect(0, 0, viewport()->width(), fontMetrics().height() + 2);
  focus.state |= QStyle::State_KeyboardFocusChange;
  focus.backgroundColor = palette().color(QPalette::Base);
  style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
}

void FileListBox::focusInEvent(QFocusEvent* event) {
  QListWidget::focusInEvent(event);
  ShowFocus(true);
}

void FileListBox::focusOutEvent(QFocusEvent* event) {
  QListWidget::focusOutEvent(event);
  ShowFocus(false);
}

void FileListBox::ShowFocus(bool focused) {
  // The plain frame is drawn in the foreground colour: the highlight's while the list has the
  // focus, as the edits show theirs.
  QPalette p = palette();
  p.setColor(QPalette::WindowText, focused
                                       ? p.color(QPalette::Highlight)
                                       : QApplication::palette(this).color(QPalette::WindowText));
  setPalette(p);
  viewport()->update();
}

QString ElidePath(const QString& path, const QFontMetrics& metrics, int width) {
  if (metrics.horizontalAdvance(path) <= width) return path;
  const qsizetype slash = path.lastIndexOf(u'/');
  const QString name = path.mid(slash + 1);
  const int nameWidth = metrics.horizontalAdvance(name);
  if (nameWidth >= width) return metrics.elidedText(name, Qt::ElideMiddle, width);
  return metrics.elidedText(path.left(slash + 1), Qt::ElideLeft, width - nameWidth) + name;
}

void PathItemDelegate::initStyleOption(QStyleOptionViewItem* option,
                                       const QModelIndex& index) const {
  QStyledItemDelegate::initStyleOption(option, index);
  const QWidget* widget = option->widget;
  const QStyle* style = widget ? widget->style() : QApplication::style();
  // The style keeps a margin of its focus frame and one pixel beside the text on either side.
  const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
  option->text = ElidePath(option->text, option->fontMetrics, option->rect.width() - 2 * margin);
  // Should the style still cut, it cuts at the front, never the name.
  option->textElideMode = Qt::ElideLeft;
}

QString PathItemDelegate::ShownText(const QAbstractItemView& view, const QModelIndex& index) const {
  QStyleOptionViewItem option;
  option.initFrom(view.viewport());
  option.widget = &view;
  option.rect = view.visualRect(index);
  initStyleOption(&option, index);
  return option.text;
}

bool PathItemDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                 const QStyleOptionViewItem& option, const QModelIndex& index) {
  if (event->type() != QEvent::ToolTip || !index.isValid())
    return QStyledItemDelegate::helpEvent(event, view, option, index);
  QToolTip::showText(event->globalPos(), index.data(Qt::DisplayRole).toString(), view,
                     view->visualRect(index));
  return true;
}

TemplateComboBox::TemplateComboBox(QWidget* parent) : QComboBox(parent) {
  auto* narrow = new NarrowComboMarginStyle;
  narrow->setParent(this);
  setStyle(narrow);
}

}  // namespace fenrik
