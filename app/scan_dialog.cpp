/*
 * Shows the open device's options in combo boxes and reads a sheet with them while a timer watches
 * the reader. Changing the device reopens it and refills the boxes; changing the mode sets it on
 * the device first and then reads the dependent options again. Scan applies the choices and starts
 * one reader or, with a taker and a feeder source, a stack. Poll then collects the sheet and
 * closes the window, or leaves the work to PollStack. RunScanDialog wraps one modal run, and
 * LastScanChoices carries the choices from one dialog to the next.
 */
#include "app/scan_dialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "common/notifier.h"
#include "common/text.h"
#include "common/texts.h"
#include "scan/sane_reader.h"
#include "scan/sane_session.h"
#include "scan/stack_reader.h"

namespace fenrik {
namespace {

// The usual mode names in the window's language; others as the device names them.
QString ModeText(const std::string& mode) {
  if (mode == "Color") return QCoreApplication::translate("fenrik::ScanDialog", "カラー");
  if (mode == "Gray") return QCoreApplication::translate("fenrik::ScanDialog", "グレー");
  if (mode == "Lineart") return QCoreApplication::translate("fenrik::ScanDialog", "白黒");
  return QString::fromStdString(mode);
}

QComboBox* Combo(QWidget* parent, const char* name) {
  auto* c = new QComboBox(parent);
  c->setObjectName(QString::fromLatin1(name));
  return c;
}

template <class T, class F>
void Fill(QComboBox* box, const std::vector<T>& values, const T& current, F text) {
  // Without the block, clearing and adding items would fire currentIndexChanged, and the mode
  // box's handler would call FillChoices in the middle of its own filling. One item is added for
  // each value in order, so an item's index is also its index in the list; Chosen relies on that.
  // If the current value is not in the list, the first item stays selected.
  const QSignalBlocker block(box);
  box->clear();
  for (const T& v : values) {
    box->addItem(text(v));
    if (v == current) box->setCurrentIndex(box->count() - 1);
  }
}

}  // namespace

// One object for the whole process, made at the first call. Callers write through the reference.
ScanMemory& LastScanChoices() {
  static ScanMemory last;
  return last;
}

void ScanLoopView::SetStatus(int serial, const QString& line) {
  // Begin raises the serial, so a job started under 3 that ends after the loop has moved on to 4
  // changes nothing here.
  if (serial != serial_) return;
  status_ = line;
  emit statusChanged(line);
}

void ScanLoopView::KeepSheet(const std::uint8_t* sheet) {
  lastSheet_.reset();  // first: two sheets are never kept at once
  if (sheet)
    if (UniqueDib copy = CopyDib(sheet)) lastSheet_ = ShareDib(std::move(copy));
  // Sent for a null sheet or a failed copy as well; the pointer is then null, because the old
  // sheet is already gone.
  emit sheetKept(lastSheet_);
}

// The number is put in before the file name, so a percent marker inside the name is not taken for
// a place to fill.
QString ScanLoopView::WrittenLine(int sheet, const QString& file) {
  return QCoreApplication::translate("fenrik::ScanDialog", "%1枚目を書き出しました %2")
      .arg(sheet)
      .arg(file);
}

QString ScanLoopView::NotWrittenLine(int sheet) {
  return QCoreApplication::translate("fenrik::ScanDialog", "%1枚目は書き出せませんでした")
      .arg(sheet);
}

ScanDialog::ScanDialog(ScanColorMode colorMode, QWidget* parent)
    : QDialog(parent), colorMode_(colorMode) {
  setObjectName(QStringLiteral("scanDialog"));
  setWindowTitle(tr("スキャン"));
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

  deviceBox_ = Combo(this, "device");
  modeBox_ = Combo(this, "mode");
  depthBox_ = Combo(this, "depth");
  resolutionBox_ = Combo(this, "resolution");
  sourceBox_ = Combo(this, "source");
  depthLabel_ = new QLabel(tr("ビット数"), this);
  sourceLabel_ = new QLabel(tr("読み取り元"), this);
  bar_ = new QProgressBar(this);
  bar_->setObjectName(QStringLiteral("progress"));
  bar_->setRange(0, 100);
  bar_->setValue(0);
  bar_->setTextVisible(false);
  scan_ = new QPushButton(tr("スキャン"), this);
  scan_->setObjectName(QStringLiteral("scan"));
  scan_->setDefault(true);
  cancel_ = new QPushButton(tr("ｷｬﾝｾﾙ"), this);
  cancel_->setObjectName(QStringLiteral("cancel"));
  // Having the focus does not make this button the default in place of Scan.
  cancel_->setAutoDefault(false);
  status_ = new QLabel(this);
  status_->setObjectName(QStringLiteral("status"));
  status_->setWordWrap(true);
  poll_ = new QTimer(this);
  // The reader is asked for its state from the GUI thread every 20 ms, so widgets are touched on
  // that thread alone.
  poll_->setInterval(20);

  auto* form = new QFormLayout;
  form->addRow(tr("機器"), deviceBox_);
  form->addRow(tr("モード"), modeBox_);
  form->addRow(depthLabel_, depthBox_);
  form->addRow(tr("解像度 (dpi)"), resolutionBox_);
  form->addRow(sourceLabel_, sourceBox_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(scan_);
  buttons->addWidget(cancel_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(status_);
  layout->addWidget(bar_);
  layout->addLayout(buttons);
  setMinimumWidth(320);

  const std::string chosen = SelectedScanner();
  for (const auto& d : ListScanners()) {
    // The text is for the operator; the item's data holds the bare device name, which is what
    // opening, selecting and remembering use.
    deviceBox_->addItem(QString::fromStdString(d.label + " (" + d.name + ")"),
                        QString::fromStdString(d.name));
    if (d.name == chosen) deviceBox_->setCurrentIndex(deviceBox_->count() - 1);
  }
  // A remembered device that is not there now: the first one listed stands in.
  if (deviceBox_->count() > 0 && deviceBox_->currentData().toString().toStdString() != chosen)
    SelectScanner(deviceBox_->currentData().toString().toStdString());

  // Connected after the list is filled, so adding items does not open a device for each change of
  // index. The first device is opened explicitly at the end of the constructor.
  connect(deviceBox_, &QComboBox::currentIndexChanged, this, [this](int i) {
    const std::string name = deviceBox_->itemData(i).toString().toStdString();
    SelectScanner(name);
    OpenDevice(name);
  });
  connect(modeBox_, &QComboBox::currentIndexChanged, this, [this](int i) {
    if (!device_ || i < 0 || std::size_t(i) >= choices_.modes.size()) return;
    // Other options can depend on the mode: set it at once and read them again.
    SetScanOption(device_, "mode", choices_.modes[std::size_t(i)]);
    FillChoices();
  });
  connect(scan_, &QPushButton::clicked, this, &ScanDialog::Scan);
  connect(cancel_, &QPushButton::clicked, this, &ScanDialog::reject);
  connect(poll_, &QTimer::timeout, this, &ScanDialog::Poll);

  OpenDevice(deviceBox_->currentData().toString().toStdString());
  ApplyLastScan();
}

// Defined here because the header only declares SheetReader and StackReader, and destroying their
// unique_ptr members needs the full types.
ScanDialog::~ScanDialog() = default;

void ScanDialog::ApplyLastScan() {
  const ScanMemory& last = LastScanChoices();
  // Remembered choices are used only on the device they came from.
  if (!device_ || last.device != deviceBox_->currentData().toString().toStdString()) return;
  const auto select = [](QComboBox* box, const auto& values, const auto& value) {
    const auto at = std::find(values.begin(), values.end(), value);
    if (at != values.end()) box->setCurrentIndex(static_cast<int>(at - values.begin()));
  };
  // The mode first: choosing it sets it on the device and reads the others again.
  select(modeBox_, choices_.modes, last.mode);
  // The mode's change signal has already run FillChoices by now, so choices_ holds the lists for
  // the remembered mode and the indexes found match the boxes. A value the device does not offer
  // leaves its box alone.
  select(depthBox_, choices_.depths, last.depth);
  select(resolutionBox_, choices_.resolutions, last.resolution);
  select(sourceBox_, choices_.sources, last.source);
}

void ScanDialog::OpenDevice(const std::string& name) {
  const Loaded<void*> opened = name.empty() ? Loaded<void*>{} : OpenScanner(name);
  device_ = opened.value;
  const std::string& error = opened.result.reason;
  if (!device_) {
    status_->setText(QString::fromStdString(
        SystemText(TextId::kScannerUnusable,
                   {name.empty() ? std::string(SystemText(TextId::kNoDevice)) : error})));
    // Empty lists make FillChoices clear the boxes, and with no device it also disables Scan.
    choices_ = {};
  } else {
    status_->clear();
    choices_ = ReadScanChoices(device_, colorMode_);
  }
  FillChoices();
}

void ScanDialog::FillChoices() {
  if (device_) {
    // Keep what the user chose where the device still offers it.
    const ScanChoices fresh = ReadScanChoices(device_, colorMode_);
    const int i = resolutionBox_->currentIndex();
    const int dpi = i >= 0 && std::size_t(i) < choices_.resolutions.size()
                        ? choices_.resolutions[std::size_t(i)]
                        : 0;
    // Replaced before the boxes are filled, since Fill selects choices_.resolution. After a change
    // of mode at 300 dpi, 300 stays selected if the fresh list has it; otherwise the resolution
    // just read is shown.
    choices_ = fresh;
    for (int r : choices_.resolutions)
      if (r == dpi) choices_.resolution = dpi;
  }
  Fill(modeBox_, choices_.modes, choices_.mode, ModeText);
  // The box shows translated text, so the device's own word, such as Gray, is kept as the item's
  // data.
  for (int i = 0; i < modeBox_->count(); ++i)
    modeBox_->setItemData(i, QString::fromStdString(choices_.modes[std::size_t(i)]));
  Fill(depthBox_, choices_.depths, choices_.depth, [](int d) { return QString::number(d); });
  Fill(resolutionBox_, choices_.resolutions, choices_.resolution,
       [](int r) { return QString::number(r); });
  Fill(sourceBox_, choices_.sources, choices_.source,
       [](const std::string& s) { return QString::fromStdString(s); });
  modeBox_->setEnabled(!choices_.modes.empty());
  resolutionBox_->setEnabled(!choices_.resolutions.empty());
  depthLabel_->setVisible(!choices_.depths.empty());
  depthBox_->setVisible(!choices_.depths.empty());
  sourceLabel_->setVisible(!choices_.sources.empty());
  sourceBox_->setVisible(!choices_.sources.empty());
  scan_->setEnabled(device_ != nullptr);
}

// Starts from the values read from the device, so a box with no selection leaves its value as it
// was read.
ScanChoices ScanDialog::Chosen() const {
  ScanChoices chosen = choices_;
  auto pick = [](const auto& values, QComboBox* box, auto& into) {
    const int i = box->currentIndex();
    if (i >= 0 && std::size_t(i) < values.size()) into = values[std::size_t(i)];
  };
  pick(choices_.modes, modeBox_, chosen.mode);
  pick(choices_.depths, depthBox_, chosen.depth);
  pick(choices_.resolutions, resolutionBox_, chosen.resolution);
  pick(choices_.sources, sourceBox_, chosen.source);
  return chosen;
}

ScanMemory ScanDialog::Shown() const {
  // With no device the memory is returned unchanged, so storing this result after a cancel loses
  // nothing.
  if (!device_) return LastScanChoices();
  const ScanChoices c = Chosen();
  return {deviceBox_->currentData().toString().toStdString(), c.mode, c.depth, c.resolution,
          c.source};
}

void ScanDialog::Scan() {
  if (!device_ || reader_) return;
  const ScanChoices chosen = Chosen();
  const std::string error = ApplyScanChoices(device_, chosen).reason;
  if (!error.empty()) return Fail(error);
  // Noted now but copied to LastScanChoices only once a sheet has arrived.
  reading_ = {deviceBox_->currentData().toString().toStdString(), chosen.mode, chosen.depth,
              chosen.resolution, chosen.source};

  LockChoices(true);
  // A stack read before left 閉じる on the button: while this one reads, it stops.
  cancel_->setText(tr("ｷｬﾝｾﾙ"));
  bar_->setRange(0, 0);  // busy until the size is known
  if (taker_ && IsFeederSource(chosen.source)) {
    // StackEnded goes on after a failed sheet by calling StartStack directly, so BeginStack runs
    // once per press, not once per restart.
    taker_->BeginStack();
    return StartStack(chosen.resolution);
  }
  reader_ = std::make_unique<SheetReader>(device_, chosen.resolution);
  poll_->start();
}

// The cancel button is left out, so a read can still be stopped while the rest is locked.
void ScanDialog::LockChoices(bool locked) {
  for (QWidget* w : {static_cast<QWidget*>(deviceBox_), static_cast<QWidget*>(modeBox_),
                     static_cast<QWidget*>(depthBox_), static_cast<QWidget*>(resolutionBox_),
                     static_cast<QWidget*>(sourceBox_), static_cast<QWidget*>(scan_)})
    w->setEnabled(!locked);
  // The loop enables even boxes with empty lists; FillChoices then disables the mode, the
  // resolution and Scan again where there is nothing to use.
  if (!locked) FillChoices();
}

void ScanDialog::Poll() {
  // stack_ is already null while the last sheets are being written, so finishing_ is needed to
  // keep the polling going to PollStack.
  if (stack_ || finishing_) return PollStack();
  if (!reader_) return;
  if (!reader_->Done()) {
    const int pc = reader_->Percent();
    // A negative value means no percentage yet, and the bar stays in its busy state.
    if (pc >= 0) {
      bar_->setRange(0, 100);
      bar_->setValue(pc);
    }
    return;
  }
  poll_->stop();
  SheetResult r = reader_->Take();
  reader_.reset();
  // A cancel wins even if the sheet was complete by then: the image is dropped and the memory
  // stays unchanged.
  if (r.image && !cancelAsked_) {
    image_ = std::move(r.image);
    LastScanChoices() = reading_;
    accept();
  } else if (r.cancelled || cancelAsked_) {
    QDialog::reject();
  } else {
    Fail(r.result.reason);
  }
}

void ScanDialog::Fail(const std::string& error) {
  // RunScanDialog takes an empty error for a cancel, so a failure without a reason gets a
  // placeholder and is still reported.
  error_ = error.empty() ? std::string("?") : error;
  QDialog::reject();
}

// While a reader or stack runs, this only asks it to stop and the window stays open until Poll
// sees the end. Once a stack is only being written out, neither pointer is set and the window
// closes at once.
void ScanDialog::reject() {
  if (stack_) {
    // A stack stops once the sheet being read is in, so no sheet is cut off.
    StopStack();
    return;
  }
  if (reader_) {
    // The read stops at its next chunk; Poll closes the window then.
    cancelAsked_ = true;
    reader_->Cancel();
    cancel_->setEnabled(false);
    return;
  }
  QDialog::reject();
}

void ScanDialog::closeEvent(QCloseEvent* e) {
  if (reader_ || stack_) {
    // Ignoring the event keeps the window, and the reader it owns, until the requested stop has
    // taken effect.
    e->ignore();
    reject();
    return;
  }
  QDialog::closeEvent(e);
}

void ScanDialog::FollowLoop(ScanLoopView& loop) {
  // The inside's place, not the frame's: a window not yet shown has no frame to measure.
  if (loop.place) {
    // The window has not been shown yet, so it is given its fitting size before size() is used.
    adjustSize();
    setGeometry(QRect(*loop.place, size()));
  }
  const auto show = [this](const QString& line) {
    // A device that cannot be used keeps its reason; a stack's own lines come first.
    if (device_ && !stack_ && !finishing_) status_->setText(line);
  };
  show(loop.status());
  // The dialog is the connection's context, so the link ends with it although the loop lives on.
  connect(&loop, &ScanLoopView::statusChanged, this, show);
  connect(new QShortcut(QKeySequence(Qt::Key_F5), this), &QShortcut::activated, &loop,
          &ScanLoopView::previewWanted);
}

Acquisition RunScanDialog(ScanColorMode colorMode, SheetTaker* taker, ScanLoopView* loop,
                          QWidget* owner) {
  ScanDialog dialog(colorMode, owner ? owner : QApplication::activeWindow());
  dialog.SetTaker(taker);
  if (loop) dialog.FollowLoop(*loop);
  Acquisition got;
  const bool accepted = dialog.exec() == QDialog::Accepted;
  // What the operator chose is kept even when nothing was scanned with it.
  if (!accepted && dialog.Error().empty()) LastScanChoices() = dialog.Shown();
  // The inside's corner, matching the setGeometry call in FollowLoop; storing the frame's corner
  // would shift each new dialog by the frame's width.
  if (loop) loop->place = dialog.geometry().topLeft();
  // Passed on whether accepted or not, because a run of stacks ends by closing the window, not by
  // accepting it.
  got.stacks = dialog.Stacks();
  if (accepted) {
    got.sheet = dialog.TakeImage();
  } else if (!dialog.Error().empty()) {
    CurrentNotifier().Tell("", SystemText(TextId::kScanReadFailed, {dialog.Error()}));
  }
  return got;
}

}  // namespace fenrik
