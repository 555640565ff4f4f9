// Building the controls of template 102 and routing their notifications.
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include "app/main_dialog.h"
#include "app/main_dialog_template.h"
#include "app/main_dialog_widgets.h"

namespace fenrik {
namespace {

// Captions of the template, in the interface language.
QString Text(const char* japanese) { return QCoreApplication::translate("MainDialog", japanese); }

QWidget* MakeWidget(const ControlSpec& control, QWidget* parent) {
  switch (control.kind) {
    case ControlKind::kRadio: {
      auto* w = new QRadioButton(Text(control.caption), parent);
      w->setFocusPolicy(Qt::ClickFocus);  // no tab stop
      return w;
    }
    case ControlKind::kPushButton: {
      auto* w = new QPushButton(Text(control.caption), parent);
      w->setAutoDefault(false);
      return w;
    }
    case ControlKind::kListBox: {
      auto* w = new FileListBox(parent);
      w->setSelectionMode(QAbstractItemView::MultiSelection);
      w->setSortingEnabled(false);
      w->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
      w->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
      w->setFrameStyle(QFrame::Box | QFrame::Plain);
      w->setItemDelegate(new PathItemDelegate(w));
      return w;
    }
    case ControlKind::kEdit:
      return new QLineEdit(parent);
    case ControlKind::kCheckBox:
      return new QCheckBox(Text(control.caption), parent);
    case ControlKind::kUpDownEdit: {
      auto* w = new UpDownSpinBox(parent);
      w->setRange(control.low, control.high);
      w->setGroupSeparatorShown(true);
      return w;
    }
    case ControlKind::kComboBox: {
      auto* w = new TemplateComboBox(parent);
      w->setEditable(false);
      for (const char* entry : OutputTypeEntries()) w->addItem(Text(entry));
      return w;
    }
    case ControlKind::kSwatch:
      return new SwatchWidget(parent);
    case ControlKind::kGroupBox:
      return new TemplateGroupBox(Text(control.caption), parent);
    case ControlKind::kLabel:
      return new QLabel(Text(control.caption), parent);
  }
  return nullptr;
}

}  // namespace

void MainDialog::BuildControls() {
  setWindowTitle(QString::fromUtf8(kMainDialogCaption));
  setFont(DialogTemplateFont());
  units_ = MeasureBaseUnits(font());
  setFixedSize(DialogSizeToPixels(kMainDialogWidthDu, kMainDialogHeightDu, units_));

  for (const ControlSpec& control : MainDialogControls()) {
    QWidget* w = MakeWidget(control, this);
    QRect r = DialogRectToPixels(control.x, control.y, control.w, control.h, units_);
    if (control.kind == ControlKind::kLabel) {
      r.setSize(w->sizeHint());
    } else if (control.kind == ControlKind::kComboBox) {
      // The template's height is the opened list's; the closed box is as tall as its font needs,
      // and the list shows as many entries as fit the rest.
      auto* combo = static_cast<QComboBox*>(w);
      const int closed = combo->sizeHint().height();
      const int row = combo->fontMetrics().height() + 2;
      combo->setMaxVisibleItems(std::max(1, (r.height() - closed) / row));
      r.setHeight(closed);
    }
    w->setGeometry(r);
    if (control.id != 0) {
      w->setObjectName(QString::number(control.id));
      controls_[control.id] = w;
      if (control.buddyId != 0) controls_[control.buddyId] = w;
    }
  }

  QWidget* previous = nullptr;
  for (int number : MainDialogTabOrder()) {
    QWidget* w = controls_.at(number);
    if (w->focusPolicy() == Qt::NoFocus) w->setFocusPolicy(Qt::StrongFocus);
    if (previous) setTabOrder(previous, w);
    previous = w;
  }
  // The radios are no tab stops: the left arrow on the button beside each reaches it, and the
  // arrows then move between them.
  for (int number : {id::kSelectSource, id::kAddFiles})
    controls_.at(number)->installEventFilter(this);
}

bool MainDialog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Left &&
      static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier) {
    const int radio = watched == Control(id::kSelectSource) ? id::kScannerInput
                      : watched == Control(id::kAddFiles)   ? id::kFileInput
                                                            : 0;
    if (QWidget* w = Control(radio); w && w->isEnabled()) {
      w->setFocus(Qt::BacktabFocusReason);
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void MainDialog::keyPressEvent(QKeyEvent* event) {
  // Enter presses the focused button, and elsewhere 連続処理開始, as a dialog's OK button takes
  // it; the button is not drawn as default, so that the focus stays the one frame to be seen.
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
    auto* focused = qobject_cast<QPushButton*>(focusWidget());
    QAbstractButton* pressed = focused ? focused : Button(id::kOk);
    if (pressed->isEnabled() && pressed->isVisible()) pressed->click();
    return;
  }
  QDialog::keyPressEvent(event);
}

void MainDialog::ConnectControls() {
  auto click = [this](int number, auto handler) {
    connect(Button(number), &QAbstractButton::clicked, this, handler);
  };
  click(id::kSelectSource, [this] { OnSelectSource(); });
  click(id::kTest, [this] { OnTestButton(); });
  click(id::kBrowseFolder, [this] { OnBrowseFolder(); });
  for (int number : {id::kPickMain, id::kPickBoundary, id::kPickBackground})
    click(number, [this, number] { OnPickColor(number); });
  click(id::kAddFiles, [this] { OnAddFiles(); });
  click(id::kClear, [this] { OnClearList(); });
  click(id::kDelete, [this] { OnDeleteSelected(); });
  // Files dropped on the list are taken whenever its ファイル指定 would be: not in scanner input,
  // not while a batch runs.
  static_cast<FileListBox*>(FileList())
      ->TakeDrops([this] { return Button(id::kAddFiles)->isEnabled(); },
                  [this](std::vector<std::string> sheets, std::vector<std::string> others) {
                    AddDroppedFiles(std::move(sheets), std::move(others));
                  });
  click(id::kScannerInput, [this] { ApplyScannerInputMode(); });
  click(id::kFileInput, [this] { ApplyFileInputMode(); });
  click(id::kReset, [this] { OnReset(); });
  click(id::kComposite, [this] { OnCompositeButton(); });
  click(id::kOk, [this] { OnOK(); });
  click(id::kClose, [this] { reject(); });
  // Only the user's choice of an entry counts, not the selection the code makes.
  connect(OutputTypeList(), QOverload<int>::of(&QComboBox::activated), this,
          [this](int index) { OnOutputTypeChosen(index); });
  // Leaving a threshold edit (or Enter in it) rewrites it from its up-down position.
  for (int number : {id::kRedEdit, id::kGreenEdit, id::kBlueEdit}) {
    connect(UpDown(number), &QAbstractSpinBox::editingFinished, this,
            [this, number] { OnThresholdEditLeft(number); });
  }
}

QWidget* MainDialog::Control(int number) const {
  auto it = controls_.find(number);
  return it == controls_.end() ? nullptr : it->second;
}
QAbstractButton* MainDialog::Button(int number) const {
  return qobject_cast<QAbstractButton*>(Control(number));
}
QCheckBox* MainDialog::CheckBox(int number) const {
  return qobject_cast<QCheckBox*>(Control(number));
}
QLineEdit* MainDialog::Edit(int number) const { return qobject_cast<QLineEdit*>(Control(number)); }
QSpinBox* MainDialog::UpDown(int number) const { return qobject_cast<QSpinBox*>(Control(number)); }
QComboBox* MainDialog::OutputTypeList() const {
  return qobject_cast<QComboBox*>(Control(id::kOutputType));
}
QListWidget* MainDialog::FileList() const {
  return qobject_cast<QListWidget*>(Control(id::kFileList));
}
SwatchWidget* MainDialog::Swatch(int number) const {
  return qobject_cast<SwatchWidget*>(Control(number));
}

}  // namespace fenrik
