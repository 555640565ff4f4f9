/*
 * Edits a copy of the registration settings in a form and keeps the changes only when they pass a
 * check. The constructor fills the widgets from the settings, then UpdateEnabled greys out
 * whatever the current choices make irrelevant. On OK, accept reads the widgets back into a fresh
 * copy, has RegisterParamsFor judge it, and either stores it in settings_ and closes, or reports
 * the reason and stays open. Cancel leaves settings_ untouched.
 */
#include "app/register_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "app/dialog_units.h"
#include "common/cues.h"
#include "common/notifier.h"
#include "registration/hole_layout.h"

namespace fenrik {
namespace {

// The edges in the profile's words, in the list's order.
constexpr const char* kEdges[] = {"top", "bottom", "left", "right", "find"};

QString FromUtf8(const std::string& s) {
  return QString::fromUtf8(s.data(), static_cast<int>(s.size()));
}
std::string ToUtf8(const QString& s) { return s.toUtf8().toStdString(); }

}  // namespace

RegisterDialog::RegisterDialog(const RegisterSettings& settings, QWidget* parent)
    : QDialog(parent), settings_(settings) {
  setWindowTitle(tr("位置合わせ"));
  setFont(DialogTemplateFont());
  auto* form = new QFormLayout;

  on_ = new QCheckBox(tr("タップ穴で位置合わせをする"), this);
  on_->setObjectName(QStringLiteral("register"));
  // There is no separate on/off setting: an empty layout means off, and accept clears the layout
  // to store that.
  on_->setChecked(!settings.layout.empty());

  layout_ = new QComboBox(this);
  layout_->setObjectName(QStringLiteral("layout"));
  for (const HoleLayout& l : NamedLayouts()) layout_->addItem(FromUtf8(l.name), FromUtf8(l.name));
  // The empty data marks the entry for a custom layout; UpdateEnabled and accept both test for it.
  // It has to stay last, since a layout matching no name is shown by selecting the final entry.
  layout_->addItem(tr("独自の穴"), QString());
  custom_ = new QLineEdit(this);
  custom_->setObjectName(QStringLiteral("custom"));
  custom_->setPlaceholderText(QStringLiteral("round 6.35@0, slot 12.7x3.2@101.6"));
  custom_->setMinimumWidth(custom_->fontMetrics().horizontalAdvance(custom_->placeholderText()) +
                           24);
  const int named = layout_->findData(FromUtf8(settings.layout));
  // Handled before the lookup's result is used, because an empty layout would match the custom
  // entry's empty data. The first named layout is offered instead.
  if (settings.layout.empty()) {
    layout_->setCurrentIndex(0);
  } else if (named >= 0) {
    layout_->setCurrentIndex(named);
  } else {
    layout_->setCurrentIndex(layout_->count() - 1);
    custom_->setText(FromUtf8(settings.layout));
  }

  edge_ = new QComboBox(this);
  edge_->setObjectName(QStringLiteral("edge"));
  // Same order and count as kEdges, since the index alone links the two.
  edge_->addItems({tr("上"), tr("下"), tr("左"), tr("右"), tr("自動で探す")});
  // Stands when the stored word matches none of the five; pressing OK then stores "top" in its
  // place.
  edge_->setCurrentIndex(0);
  for (int i = 0; i < 5; ++i)
    if (settings.edge == kEdges[i]) edge_->setCurrentIndex(i);

  // Millimetres from the canvas's top-left corner; left empty, the layout's own place.
  targetX_ = new QLineEdit(FromUtf8(settings.targetX), this);
  targetX_->setObjectName(QStringLiteral("targetX"));
  targetY_ = new QLineEdit(FromUtf8(settings.targetY), this);
  targetY_->setObjectName(QStringLiteral("targetY"));
  for (QLineEdit* e : {targetX_, targetY_}) {
    e->setPlaceholderText(tr("既定"));
    e->setMaximumWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("0000.00")) + 16);
  }
  auto* target = new QHBoxLayout;
  target->addWidget(new QLabel(QStringLiteral("X"), this));
  target->addWidget(targetX_);
  target->addWidget(new QLabel(QStringLiteral("Y"), this));
  target->addWidget(targetY_);
  target->addWidget(new QLabel(QStringLiteral("mm"), this));
  target->addStretch();

  dpi_ = new QSpinBox(this);
  dpi_->setObjectName(QStringLiteral("dpi"));
  dpi_->setRange(0, 9600);
  // Shown in place of the number at the minimum, so 0 reads as "none".
  dpi_->setSpecialValueText(tr("なし"));
  dpi_->setSuffix(QStringLiteral(" dpi"));
  // A stored value out of range is pulled in, and OK saves it that way: 12000 becomes 9600.
  dpi_->setValue(std::clamp(settings.dpi, 0, 9600));

  // The two radio buttons exclude each other because they share a parent, so reading refuse_ alone
  // is enough in accept.
  leave_ = new QRadioButton(tr("そのまま処理する"), this);
  leave_->setObjectName(QStringLiteral("leave"));
  refuse_ = new QRadioButton(tr("処理しない"), this);
  refuse_->setObjectName(QStringLiteral("refuse"));
  (settings.refuse ? refuse_ : leave_)->setChecked(true);
  auto* failure = new QVBoxLayout;
  failure->addWidget(leave_);
  failure->addWidget(refuse_);

  form->addRow(on_);
  form->addRow(tr("穴の配置"), layout_);
  form->addRow(QString(), custom_);
  form->addRow(tr("穴のある辺"), edge_);
  form->addRow(tr("基準穴を置く位置"), target);
  form->addRow(tr("解像度のない画像"), dpi_);
  form->addRow(tr("穴が見つからない時"), failure);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &RegisterDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* all = new QVBoxLayout(this);
  all->addLayout(form);
  all->addWidget(buttons);

  connect(on_, &QCheckBox::toggled, this, &RegisterDialog::UpdateEnabled);
  connect(layout_, &QComboBox::currentIndexChanged, this, &RegisterDialog::UpdateEnabled);
  // The signals were connected after the initial values were set, so the first state has to be
  // applied by hand.
  UpdateEnabled();
}

// Disabled fields keep their contents, and accept still reads them, so switching registration off
// loses only the layout.
void RegisterDialog::UpdateEnabled() {
  const bool on = on_->isChecked();
  for (QWidget* w :
       std::initializer_list<QWidget*>{layout_, edge_, targetX_, targetY_, dpi_, leave_, refuse_})
    w->setEnabled(on);
  custom_->setEnabled(on && layout_->currentData().toString().isEmpty());
}

void RegisterDialog::accept() {
  // Starting from the current settings carries over any field the form does not show, and a
  // refused entry leaves settings_ as it was.
  RegisterSettings s = settings_;
  if (!on_->isChecked()) {
    s.layout.clear();
  } else {
    const QString named = layout_->currentData().toString();
    // A named entry is stored by its name, a custom one as the typed text without surrounding
    // blanks.
    s.layout = ToUtf8(named.isEmpty() ? custom_->text().trimmed() : named);
  }
  // The clamp keeps the index inside the table even for -1, which a combo box reports when nothing
  // is selected.
  s.edge = kEdges[std::clamp(edge_->currentIndex(), 0, 4)];
  s.targetX = ToUtf8(targetX_->text().trimmed());
  s.targetY = ToUtf8(targetY_->text().trimmed());
  s.dpi = dpi_->value();
  s.refuse = refuse_->isChecked();
  // The check runs either way but its failure counts only while registration is on, so unusable
  // fields cannot stop the user from turning it off. Returning without the base accept keeps the
  // dialog open with the entries as typed.
  if (const Result usable = RegisterParamsFor(s).result; on_->isChecked() && !usable.ok()) {
    CurrentNotifier().Tell(
        cue::kIya, usable.reason.empty() ? ToUtf8(tr("穴の配置を入れて下さい")) : usable.reason);
    return;
  }
  // Stored before the base accept closes the dialog, so code reacting to the accepted signal
  // already finds the new settings.
  settings_ = s;
  QDialog::accept();
}

}  // namespace fenrik
