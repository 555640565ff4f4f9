#include "app/preview_window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSpinBox>
#include <QSplitter>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "app/latest_task.h"
#include "app/main_dialog.h"
#include "app/main_dialog_template.h"
#include "app/scan_dialog.h"
#include "app/sheet_sources.h"
#include "batch/profile.h"
#include "common/text.h"
#include "common/texts.h"
#include "imaging/checks.h"
#include "imaging/sheet_file.h"
#include "lineart/classify.h"

namespace fenrik {
namespace {

constexpr char kSection[] = "Preview";
constexpr char kTitle[] = QT_TRANSLATE_NOOP("PreviewWindow", "ﾌﾟﾚﾋﾞｭｰ");
constexpr const char* kLayoutTexts[] = {QT_TRANSLATE_NOOP("PreviewWindow", "左右に並べる"),
                                        QT_TRANSLATE_NOOP("PreviewWindow", "上下に並べる"),
                                        QT_TRANSLATE_NOOP("PreviewWindow", "1画面")};
constexpr const char* kLayerTexts[] = {QT_TRANSLATE_NOOP("PreviewWindow", "原画"),
                                       QT_TRANSLATE_NOOP("PreviewWindow", "結果"),
                                       QT_TRANSLATE_NOOP("PreviewWindow", "ﾏｽｸ")};
constexpr char kFitText[] = QT_TRANSLATE_NOOP("PreviewWindow", "全体");
constexpr char kHintText[] =
    QT_TRANSLATE_NOOP("PreviewWindow", "ﾌｧｲﾙﾘｽﾄで画像を選ぶか、\n画像ﾌｧｲﾙをここにﾄﾞﾛｯﾌﾟして下さい");
constexpr char kScannerHintText[] = QT_TRANSLATE_NOOP(
    "PreviewWindow", "ｽｷｬﾅｰで画像を読み込むか、\n画像ﾌｧｲﾙをここにﾄﾞﾛｯﾌﾟして下さい");
constexpr char kLoadingText[] = QT_TRANSLATE_NOOP("PreviewWindow", "読み込み中...");
constexpr char kComputingText[] = QT_TRANSLATE_NOOP("PreviewWindow", "計算中...");
constexpr char kRegisteredText[] =
    QT_TRANSLATE_NOOP("PreviewWindow", "位置合わせ: ずれ %1, %2 mm  角度 %3°  誤差 %4 px");
constexpr char kNotRegisteredText[] = QT_TRANSLATE_NOOP("PreviewWindow", "位置合わせ出来ません");
constexpr char kNoMaskText[] = QT_TRANSLATE_NOOP("PreviewWindow", "この設定ではﾏｽｸは作られません");
constexpr char kNoOutputText[] =
    QT_TRANSLATE_NOOP("PreviewWindow", "この画像形式では出力されません");
constexpr char kScannedName[] = QT_TRANSLATE_NOOP("PreviewWindow", "ｽｷｬﾅｰ入力");
constexpr char kNoProcessingClass[] = QT_TRANSLATE_NOOP("PreviewWindow", "無処理");
constexpr char kMainLineClass[] = QT_TRANSLATE_NOOP("PreviewWindow", "主線");
constexpr char kBoundaryLineClass[] = QT_TRANSLATE_NOOP("PreviewWindow", "境界線");
constexpr char kBackgroundClass[] = QT_TRANSLATE_NOOP("PreviewWindow", "背景");

QString Tr(const char* s) { return QCoreApplication::translate("PreviewWindow", s); }
QString Utf8(const std::string& s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// Everything in the record that changes pixels; the names and the suffix do not.
bool SameRendering(const RenderParams& a, const RenderParams& b) {
  return a.base == b.base && a.thresholdBlue == b.thresholdBlue &&
         a.thresholdGreen == b.thresholdGreen && a.thresholdRed == b.thresholdRed &&
         a.mainLineColor == b.mainLineColor && a.boundaryLineColor == b.boundaryLineColor &&
         a.backgroundColor == b.backgroundColor && a.rotate == b.rotate &&
         a.noProcessing == b.noProcessing && a.thinBoundaryLine == b.thinBoundaryLine &&
         a.thinMainLine == b.thinMainLine && a.makeMask == b.makeMask &&
         a.maskOnBlack == b.maskOnBlack && a.outputType == b.outputType;
}

// The threshold a spin box stands for: the number being typed once it is one in range (the job
// takes it when the edit is left, as a run's start does), else its position.
int TypedThreshold(const QSpinBox* spin) {
  QString text = spin->cleanText();
  text.remove(spin->locale().groupSeparator());
  bool number = false;
  const int v = text.toInt(&number);
  return number && v >= spin->minimum() && v <= spin->maximum() ? v : spin->value();
}

// A frame position of the turned frame from one of the unturned frame, and back; W and H are the
// sheet's width and height.
QPointF Turn(QPointF p, int sheetWidth) { return {p.y(), sheetWidth - p.x()}; }
QPointF Unturn(QPointF p, int sheetWidth) { return {sheetWidth - p.y(), p.x()}; }

}  // namespace

// A sheet asked for: a file still to be loaded, or a sheet already in memory.
struct PreviewWindow::Source {
  int id = 0;
  std::string path;
  std::size_t page = 0;  // of a file of several (a TIFF's pages)
  SharedDib dib;
  QString name;
};

// What the computing thread hands back.
struct PreviewWindow::Outcome {
  int generation = 0;
  int sourceId = 0;
  SharedDib sheet;
  std::shared_ptr<const SheetHistogram> histogram;
  std::string sheetFailure;
  int pages = 1;  // the file's
  PreviewImages rendered;
  PreviewParams params;
  double renderMs = 0;
};

// The loaded sheet of the latest source, kept by the computing thread so that a change of
// settings does not load the file again.
struct PreviewWindow::SheetCache {
  int sourceId = -1;
  SharedDib sheet;
  std::shared_ptr<const SheetHistogram> histogram;
  std::string failure;
  int pages = 1;
  PreviewPipeline pipeline;  // the sheet's stages, when no renderer was given
};

PreviewPlacement LoadPreviewPlacement(const Profile& p) {
  PreviewPlacement s;
  s.left = p.GetInt(kSection, "Left", 0);
  s.top = p.GetInt(kSection, "Top", 0);
  s.width = std::max(0, p.GetInt(kSection, "Width", 0));
  s.height = std::max(0, p.GetInt(kSection, "Height", 0));
  const int layout = p.GetInt(kSection, "Layout", 0);
  s.layout = layout >= 0 && layout <= 2 ? PreviewLayout(layout) : PreviewLayout::kLeftRight;
  const int single = p.GetInt(kSection, "Single", 1);
  s.single = single >= 0 && single <= 2 ? PreviewLayer(single) : PreviewLayer::kResult;
  s.zoomPerMille = std::max(0, p.GetInt(kSection, "Zoom", 0));
  const auto fraction = [&](const char* key) {
    const int v = p.GetInt(kSection, key, -1);
    return v >= 0 && v <= 1000 ? v : -1;
  };
  s.centerX = fraction("CenterX");
  s.centerY = fraction("CenterY");
  return s;
}

void StorePreviewPlacement(const PreviewPlacement& s, Profile& p) {
  p.SetInt(kSection, "Left", s.left);
  p.SetInt(kSection, "Top", s.top);
  p.SetInt(kSection, "Width", s.width);
  p.SetInt(kSection, "Height", s.height);
  p.SetInt(kSection, "Layout", static_cast<int>(s.layout));
  p.SetInt(kSection, "Single", static_cast<int>(s.single));
  p.SetInt(kSection, "Zoom", s.zoomPerMille);
  p.SetInt(kSection, "CenterX", s.centerX);
  p.SetInt(kSection, "CenterY", s.centerY);
}

PreviewWindow::PreviewWindow(MainDialog& dialog, PreviewRenderer renderer)
    : QWidget(&dialog, Qt::Window),
      dialog_(dialog),
      renderer_(std::move(renderer)),
      cache_(std::make_shared<SheetCache>()),
      worker_(std::make_unique<LatestTaskRunner>()) {
  setWindowTitle(Tr(kTitle));
  setAcceptDrops(true);
  BuildWidgets();
  FollowDialog();
  UpdateThresholdLines();
  resize(1100, 720);
  RefreshViews();
}

PreviewWindow::~PreviewWindow() {
  // The thread may be about to hand a result to this window: it goes first. The views, which
  // share state_, go before the members do.
  worker_.reset();
  delete splitter_;
}

void PreviewWindow::BuildWidgets() {
  auto* top = new QVBoxLayout(this);
  top->setContentsMargins(6, 6, 6, 4);
  top->setSpacing(4);

  auto* bar = new QHBoxLayout;
  layoutBox_ = new QComboBox(this);
  for (const char* t : kLayoutTexts) layoutBox_->addItem(Tr(t));
  layerBox_ = new QComboBox(this);
  for (const char* t : kLayerTexts) layerBox_->addItem(Tr(t));
  layerBox_->setCurrentIndex(static_cast<int>(single_));
  bar->addWidget(layoutBox_);
  bar->addWidget(layerBox_);
  bar->addSpacing(12);
  const std::pair<const char*, double> zooms[] = {{kFitText, 0}, {"1:1", 1}, {"2:1", 2}};
  for (const auto& [text, zoom] : zooms) {
    auto* b = new QPushButton(Tr(text), this);
    b->setAutoDefault(false);
    const double z = zoom;
    connect(b, &QPushButton::clicked, this, [this, z] {
      if (z == 0)
        ZoomToFit();
      else
        SetZoom(z);
    });
    bar->addWidget(b);
  }
  bar->addStretch(1);
  top->addLayout(bar);
  // The zoom by keys, wherever the focus is in the window: the digits name the zoom buttons.
  const auto key = [this](QKeySequence sequence, auto fn) {
    connect(new QShortcut(sequence, this), &QShortcut::activated, this, fn);
  };
  const auto zoomBy = [this](double factor) {
    return [this, factor] { SetZoom(state_.zoom() * factor); };
  };
  for (QKeySequence in :
       {QKeySequence(Qt::Key_Plus), QKeySequence(Qt::KeypadModifier | Qt::Key_Plus),
        QKeySequence(QKeySequence::ZoomIn)})
    key(in, zoomBy(1.25));
  for (QKeySequence out :
       {QKeySequence(Qt::Key_Minus), QKeySequence(Qt::KeypadModifier | Qt::Key_Minus),
        QKeySequence(QKeySequence::ZoomOut)})
    key(out, zoomBy(1 / 1.25));
  for (QKeySequence fit : {QKeySequence(Qt::Key_0), QKeySequence(Qt::CTRL | Qt::Key_0)})
    key(fit, [this] { ZoomToFit(); });
  key(QKeySequence(Qt::Key_1), [this] { SetZoom(1); });
  key(QKeySequence(Qt::Key_2), [this] { SetZoom(2); });
  // The pages of a file of several.
  key(QKeySequence(Qt::Key_PageDown), [this] { ShowPage(page() + 1); });
  key(QKeySequence(Qt::Key_PageUp), [this] { ShowPage(page() - 1); });
  key(QKeySequence(Qt::Key_Home), [this] { ShowPage(0); });
  key(QKeySequence(Qt::Key_End), [this] { ShowPage(pages_ - 1); });

  auto* middle = new QHBoxLayout;
  splitter_ = new QSplitter(Qt::Horizontal, this);
  splitter_->setChildrenCollapsible(false);
  for (auto& v : views_) {
    v = new PreviewView(state_, splitter_);
    v->setFocusPolicy(Qt::StrongFocus);  // the arrows pan the focused view
    splitter_->addWidget(v);
    connect(v, &PreviewView::hovered, this, &PreviewWindow::Hovered);
    // A layout change resizes the views, not the window: a fitted zoom fits them again.
    connect(v, &PreviewView::resized, this, &PreviewWindow::FitIfWanted);
  }
  middle->addWidget(splitter_, 1);
  histogram_ = new HistogramWidget(this);
  middle->addWidget(histogram_);
  top->addLayout(middle, 1);

  auto* statusRow = new QHBoxLayout;
  status_ = new QLabel(this);
  status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  stateLabel_ = new QLabel(this);
  stateLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  statusRow->addWidget(status_, 1);
  statusRow->addWidget(stateLabel_);
  top->addLayout(statusRow);

  connect(layoutBox_, &QComboBox::activated, this,
          [this](int i) { SetLayout(static_cast<PreviewLayout>(i)); });
  connect(layerBox_, &QComboBox::activated, this,
          [this](int i) { SetSingleLayer(static_cast<PreviewLayer>(i)); });
  connect(&state_, &PreviewViewState::changed, this, &PreviewWindow::RefreshState);
  connect(histogram_, &HistogramWidget::thresholdDragged, this, [this](int channel, int value) {
    const int ids[] = {id::kRedUpDown, id::kGreenUpDown, id::kBlueUpDown};
    dialog_.UpDown(ids[channel])->setValue(value);
  });
  SetLayout(layout_);
}

void PreviewWindow::FollowDialog() {
  const auto schedule = [this] { ScheduleUpdate(); };
  for (int number : {id::kRedUpDown, id::kGreenUpDown, id::kBlueUpDown}) {
    const auto follow = [this] {
      UpdateThresholdLines();
      ScheduleUpdate();
    };
    QSpinBox* spin = dialog_.UpDown(number);
    connect(spin, &QSpinBox::valueChanged, this, follow);
    // The spin boxes take a typed number only when left: the text is followed as it is typed.
    if (auto* edit = spin->findChild<QLineEdit*>())
      connect(edit, &QLineEdit::textChanged, this, follow);
  }
  for (int number : {id::kRotate, id::kNoProcessing, id::kThinMain, id::kThinBoundary,
                     id::kMakeMask, id::kMaskOnBlack})
    connect(dialog_.CheckBox(number), &QCheckBox::toggled, this, schedule);
  connect(dialog_.OutputTypeList(), &QComboBox::currentIndexChanged, this, schedule);
  connect(&dialog_, &MainDialog::jobSettingsChanged, this, schedule);
  connect(dialog_.FileList(), &QListWidget::itemSelectionChanged, this,
          &PreviewWindow::TakeSelectedEntry);
  // The hint with nothing shown names the input.
  connect(dialog_.Button(id::kScannerInput), &QAbstractButton::toggled, this, [this] {
    if (!source_) RefreshViews();
  });
  // Shown while open; closed, the loop keeps it for the next opening.
  connect(dialog_.scanLoop(), &ScanLoopView::sheetKept, this, [this](const SharedDib& sheet) {
    if (sheet && isVisible()) ShowScanned(sheet);
  });
}

void PreviewWindow::SetLayout(PreviewLayout layout) {
  layout_ = layout;
  layoutBox_->setCurrentIndex(static_cast<int>(layout));
  layerBox_->setEnabled(layout == PreviewLayout::kSingle);
  splitter_->setOrientation(layout == PreviewLayout::kTopBottom ? Qt::Vertical : Qt::Horizontal);
  views_[1]->setVisible(layout != PreviewLayout::kSingle);
  if (layout != PreviewLayout::kSingle) {
    const int half =
        (layout == PreviewLayout::kTopBottom ? splitter_->height() : splitter_->width()) / 2;
    splitter_->setSizes({half, half});
  }
  RefreshViews();
  FitIfWanted();
}

void PreviewWindow::SetSingleLayer(PreviewLayer layer) {
  single_ = layer;
  layerBox_->setCurrentIndex(static_cast<int>(layer));
  RefreshViews();
}

QSize PreviewWindow::Frame() const {
  if (!sheet_) return {};
  const bool turned =
      shownParams_ ? shownTurned_ : requestedParams_ && PreviewTurned(*requestedParams_);
  return FrameSize({sheet_.get(), turned});
}

void PreviewWindow::ZoomToFit() {
  const QSize frame = Frame();
  if (frame.isEmpty()) {
    state_.Set(state_.zoom(), state_.center(), true);
    return;
  }
  double zoom = PreviewViewState::kMaxZoom;
  for (PreviewView* v : views_) {
    if (v->isHidden() && v != views_[0]) continue;
    const QSize s = v->size();
    zoom = std::min({zoom, s.width() / double(frame.width()), s.height() / double(frame.height())});
  }
  state_.Set(zoom, QPointF(frame.width() / 2.0, frame.height() / 2.0), true);
}

void PreviewWindow::SetZoom(double zoom) { state_.Set(zoom, state_.center(), false); }

void PreviewWindow::FitIfWanted() {
  if (state_.fit()) ZoomToFit();
}

void PreviewWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  FitIfWanted();
}

PreviewParams PreviewWindow::CurrentParams() const {
  const std::string name = source_ ? source_->path : std::string();
  std::unique_ptr<ProcessJob> job = dialog_.MakeJobFromDialog(UniqueDib(), name);
  job->thresholdRed = static_cast<std::uint8_t>(TypedThreshold(dialog_.UpDown(id::kRedUpDown)));
  job->thresholdGreen = static_cast<std::uint8_t>(TypedThreshold(dialog_.UpDown(id::kGreenUpDown)));
  job->thresholdBlue = static_cast<std::uint8_t>(TypedThreshold(dialog_.UpDown(id::kBlueUpDown)));
  return std::make_shared<const RenderParams>(static_cast<const RenderParams&>(*job));
}

void PreviewWindow::ScheduleUpdate() {
  // Coalesced, and after the dialog's own handlers of the same change have run.
  if (updateQueued_) return;
  updateQueued_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        updateQueued_ = false;
        Update();
      },
      Qt::QueuedConnection);
}

void PreviewWindow::Update() {
  if (!isVisible() || !source_) return;
  PreviewParams params = CurrentParams();
  if (requestedParams_ && SameRendering(*params, *requestedParams_)) return;
  Request(std::move(params));
}

void PreviewWindow::Request(PreviewParams params) {
  requestedParams_ = params;
  const int generation = ++requested_;
  RefreshState();
  worker_->Post([this, generation, source = source_, params, cache = cache_, render = renderer_] {
    if (cache->sourceId != source->id) {
      // The previous sheet goes before the next one is loaded.
      *cache = SheetCache{};
      cache->sourceId = source->id;
      SharedDib sheet = source->dib;
      if (!sheet) {
        const SheetProbe probe = ProbeSheetFile(source->path);
        cache->pages = static_cast<int>(CountSheetPages(probe));
        if (source->page < probe.pages.size()) {
          if (UniqueDib loaded = LoadSheetPage(source->path, probe, source->page).dib)
            sheet = ShareDib(std::move(loaded));
        }
      }
      if (!sheet) {
        cache->failure = SystemText(TextId::kLoadFailed, {source->path});
      } else if (!CheckSheetDepth(sheet.get()).ok()) {
        cache->failure = SystemText(TextId::kTestDepth);
      } else {
        cache->sheet = sheet;
        cache->histogram =
            std::make_shared<const SheetHistogram>(HistogramOf(ViewOfDib(sheet.get())));
      }
    }
    auto outcome = std::make_shared<Outcome>();
    outcome->generation = generation;
    outcome->sourceId = source->id;
    outcome->sheet = cache->sheet;
    outcome->histogram = cache->histogram;
    outcome->sheetFailure = cache->failure;
    outcome->pages = cache->pages;
    outcome->params = params;
    if (cache->sheet) {
      const auto t0 = std::chrono::steady_clock::now();
      outcome->rendered =
          render ? render(cache->sheet, *params) : cache->pipeline.Render(cache->sheet, *params);
      outcome->renderMs =
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    }
    QMetaObject::invokeMethod(
        this, [this, outcome] { Accept(outcome); }, Qt::QueuedConnection);
  });
}

void PreviewWindow::Accept(const std::shared_ptr<Outcome>& o) {
  if (!source_ || o->sourceId != source_->id) return;  // another sheet by now
  if (!sheetKnown_) {
    sheetKnown_ = true;
    sheet_ = o->sheet;
    histogramData_ = o->histogram;
    sheetFailure_ = Utf8(o->sheetFailure);
    pages_ = o->pages;
    histogram_->SetHistogram(histogramData_);
  }
  if (o->generation > shownGeneration_) {
    shown_ = std::move(o->rendered);
    shownParams_ = o->params;
    shownGeneration_ = o->generation;
    shownRenderMs_ = o->renderMs;
  }
  o->sheet.reset();
  RefreshViews();
  RefreshState();
  emit resultShown(shownGeneration_);
}

void PreviewWindow::SetSource(std::shared_ptr<Source> source) {
  // The old sheet, result and mask go now, not when the new ones are there.
  source->id = ++nextSourceId_;
  // Another page of the same file keeps the count, so that the page keys go on at once.
  if (!source_ || source_->path != source->path || source->path.empty()) pages_ = 0;
  source_ = std::move(source);
  sheet_.reset();
  histogramData_.reset();
  histogram_->SetHistogram(nullptr);
  sheetFailure_.clear();
  sheetKnown_ = false;
  shown_ = {};
  shownParams_.reset();
  requestedParams_.reset();
  shownGeneration_ = requested_;
  setWindowTitle(Tr(kTitle) + QStringLiteral(" - ") + source_->name);
  RefreshViews();
  if (isVisible()) Request(CurrentParams());
}

void PreviewWindow::ShowFile(const std::string& path, std::size_t page) {
  if (path.empty()) return;
  lastPath_ = path;
  auto s = std::make_shared<Source>();
  s->path = path;
  s->page = page;
  s->name = QFileInfo(Utf8(path)).fileName();
  SetSource(std::move(s));
}

void PreviewWindow::ShowPage(int page) {
  if (!source_ || source_->path.empty() || pages_ <= 1) return;
  const auto wanted = static_cast<std::size_t>(std::clamp(page, 0, pages_ - 1));
  if (wanted != source_->page) ShowFile(source_->path, wanted);
}

int PreviewWindow::page() const {
  return source_ && !source_->path.empty() ? static_cast<int>(source_->page) : 0;
}

void PreviewWindow::ShowScanned(SharedDib sheet) {
  auto s = std::make_shared<Source>();
  s->dib = std::move(sheet);
  s->name = Tr(kScannedName);
  lastPath_.clear();
  SetSource(std::move(s));
}

void PreviewWindow::TakeSelectedEntry() {
  if (!isVisible()) return;
  QListWidget* list = dialog_.FileList();
  QListWidgetItem* item = list->currentItem();
  if (!item || !item->isSelected()) {
    const auto selected = list->selectedItems();
    item = selected.isEmpty() ? nullptr : selected.front();
  }
  // A selection emptied (a run clears it) leaves the sheet shown.
  if (!item) return;
  const std::string path = item->text().toUtf8().toStdString();
  if (source_ && source_->path == path) return;
  ShowFile(path);
}

void PreviewWindow::Release() {
  source_.reset();
  pages_ = 0;
  sheet_.reset();
  histogramData_.reset();
  histogram_->SetHistogram(nullptr);
  shown_ = {};
  shownParams_.reset();
  requestedParams_.reset();
  sheetKnown_ = false;
  shownGeneration_ = requested_;
  // The thread's copy goes too; anything still waiting is replaced by this.
  worker_->Post([cache = cache_] { *cache = SheetCache{}; });
  setWindowTitle(Tr(kTitle));  // it names no sheet that is gone
  RefreshViews();
}

void PreviewWindow::WaitForWorker() const { worker_->WaitIdle(); }

void PreviewWindow::RefreshViews() {
  const bool turned = shownParams_ && PreviewTurned(*shownParams_);
  const QSize frame = sheet_ ? FrameSize({sheet_.get(), turned}) : QSize();
  // Keep the same place of the sheet in the middle when the turn changes, and fit a new size.
  if (sheet_ && shownParams_ && turned != shownTurned_ && !state_.fit()) {
    const int sheetWidth = ViewOfDib(sheet_.get()).width;
    state_.Set(state_.zoom(),
               turned ? Turn(state_.center(), sheetWidth) : Unturn(state_.center(), sheetWidth));
  }
  if (shownParams_) shownTurned_ = turned;
  const bool newFrame = frame != shownFrame_ && !frame.isEmpty();
  shownFrame_ = frame;
  state_.SetBounds(frame);

  QString message;
  if (!source_)
    message = Tr(dialog_.Button(id::kScannerInput)->isChecked() ? kScannerHintText : kHintText);
  else if (!sheetFailure_.isEmpty())
    message = sheetFailure_;
  else if (!sheet_)
    message = Tr(kLoadingText);
  // The peg holes: where they were found on the sheet, and where the result has them; in the
  // frame's turn when the sheet is shown turned (the result is turned as the scan is shown).
  std::vector<QPointF> found, placed;
  double ring = 0;
  const Registration& reg = shown_.registration;
  if (sheet_ && shownParams_ && reg.attempted && reg.search.found) {
    const int sheetWidth = DibWidth(sheet_.get());
    const auto framed = [&](SheetPoint p) {
      return turned ? Turn({p.x, p.y}, sheetWidth) : QPointF(p.x, p.y);
    };
    const HolePlacement& at = reg.search.placement;
    for (const FoundHole& h : reg.search.holes) found.push_back(framed(h.centre));
    for (const HoleGeometry& h : shownParams_->registration.layout.holes) {
      ring = std::max(ring, h.length * at.pixelsPerMm / 2 + 3);
      if (!reg.moved) continue;
      placed.push_back(framed(HoleCentre({reg.target, 0, at.pixelsPerMm, at.edge}, h.offset)));
    }
  }
  const auto show = [&](PreviewView* v, PreviewLayer layer) {
    v->SetMarks(message.isEmpty() ? (layer == PreviewLayer::kScan ? found : placed)
                                  : std::vector<QPointF>(),
                ring);
    if (!message.isEmpty()) return v->SetPicture(nullptr, false, message);
    switch (layer) {
      case PreviewLayer::kScan:
        return v->SetPicture(
            sheet_, shownParams_ ? turned : requestedParams_ && PreviewTurned(*requestedParams_));
      case PreviewLayer::kResult:
        if (shown_.result) return v->SetPicture(shown_.result, false);
        return v->SetPicture(nullptr, false,
                             !shownParams_            ? Tr(kComputingText)
                             : shown_.failure.empty() ? Tr(kNoOutputText)
                                                      : Utf8(shown_.failure));
      case PreviewLayer::kMask:
        if (shown_.mask) return v->SetPicture(shown_.mask, false);
        return v->SetPicture(nullptr, false,
                             !shownParams_             ? Tr(kComputingText)
                             : !shown_.failure.empty() ? Utf8(shown_.failure)
                                                       : Tr(kNoMaskText));
    }
  };
  if (layout_ == PreviewLayout::kSingle) {
    show(views_[0], single_);
  } else {
    show(views_[0], PreviewLayer::kScan);
    show(views_[1], PreviewLayer::kResult);
  }
  if (newFrame && !frame.isEmpty()) {
    if (state_.fit()) {
      ZoomToFit();
    } else if (restoredCenter_) {
      // Where the views looked when the window was last closed, on this sheet.
      state_.Set(state_.zoom(), QPointF(restoredCenter_->x() * frame.width(),
                                        restoredCenter_->y() * frame.height()));
      restoredCenter_.reset();
    } else {
      // A sheet of another size: keep the zoom, and the centre within the sheet.
      const QPointF c = state_.center();
      state_.Set(state_.zoom(), QPointF(std::clamp<double>(c.x(), 0, frame.width()),
                                        std::clamp<double>(c.y(), 0, frame.height())));
    }
  }
  Hovered(hoverX_, hoverY_);
}

void PreviewWindow::RefreshState() {
  QString text = QStringLiteral("%1%").arg(std::lround(state_.zoom() * 100));
  if (source_ && shownGeneration_ < requested_)
    text = Tr(kComputingText) + QStringLiteral("  ") + text;
  // Which page of a file of several; the page keys go through them.
  if (pages_ > 1)
    text = Utf8(SystemText(TextId::kPageOf, {std::to_string(page() + 1), std::to_string(pages_)})) +
           QStringLiteral("  ") + text;
  // What registration made of the sheet shown; the reason, when it could not, on hovering.
  const Registration& reg = shown_.registration;
  QString registered, why;
  if (source_ && sheet_ && reg.attempted && reg.moved) {
    const double ppm = reg.search.placement.pixelsPerMm;
    registered = Tr(kRegisteredText)
                     .arg(reg.shiftX / ppm, 0, 'f', 2)
                     .arg(reg.shiftY / ppm, 0, 'f', 2)
                     .arg(reg.search.placement.angle * 180 / 3.14159265358979, 0, 'f', 2)
                     .arg(reg.search.rmsError, 0, 'f', 2);
  } else if (source_ && sheet_ && reg.attempted) {
    registered = Tr(kNotRegisteredText);
    why = Utf8(reg.failure);
  }
  if (!registered.isEmpty()) text = registered + QStringLiteral("  ") + text;
  stateLabel_->setText(text);
  stateLabel_->setToolTip(why);
}

void PreviewWindow::UpdateThresholdLines() {
  histogram_->SetThresholds(TypedThreshold(dialog_.UpDown(id::kRedUpDown)),
                            TypedThreshold(dialog_.UpDown(id::kGreenUpDown)),
                            TypedThreshold(dialog_.UpDown(id::kBlueUpDown)));
}

QString PreviewWindow::StatusAt(int x, int y) const {
  if (!sheet_ || x < 0 || y < 0) return {};
  const bool turned =
      shownParams_ ? shownTurned_ : requestedParams_ && PreviewTurned(*requestedParams_);
  const auto scanPixel = PixelUnder({sheet_.get(), turned}, x, y);
  if (!scanPixel) return {};
  const QRgb rgb = PixelColor(sheet_.get(), *scanPixel);
  QString text = QStringLiteral("x=%1 y=%2  R=%3 G=%4 B=%5")
                     .arg(x)
                     .arg(y)
                     .arg(qRed(rgb))
                     .arg(qGreen(rgb))
                     .arg(qBlue(rgb));
  if (!shown_.result || !shownParams_) return text;
  const RenderParams& p = *shownParams_;
  if (p.noProcessing == 1) return text + QStringLiteral("  ") + Tr(kNoProcessingClass);
  const auto resultPixel = PixelUnder({shown_.result.get(), false}, x, y);
  if (!resultPixel) return text;
  int index = -1;
  if (const auto i = PixelIndex(shown_.result.get(), *resultPixel)) {
    index = *i;
  } else {
    // A full-colour result keeps no index: the class is the colour's (first match).
    const QRgb c = PixelColor(shown_.result.get(), *resultPixel);
    const auto is = [&](ColorRef ref) {
      return qRed(c) == RedOf(ref) && qGreen(c) == GreenOf(ref) && qBlue(c) == BlueOf(ref);
    };
    index = is(p.mainLineColor)       ? kMainLineIndex
            : is(p.boundaryLineColor) ? kBoundaryLineIndex
            : is(p.backgroundColor)   ? kBackgroundIndex
                                      : -1;
  }
  const char* name = index == kMainLineIndex       ? kMainLineClass
                     : index == kBoundaryLineIndex ? kBoundaryLineClass
                     : index == kBackgroundIndex   ? kBackgroundClass
                                                   : nullptr;
  return name ? text + QStringLiteral("  ") + Tr(name) : text;
}

void PreviewWindow::Hovered(int x, int y) {
  hoverX_ = x;
  hoverY_ = y;
  status_->setText(StatusAt(x, y));
}

void PreviewWindow::RestorePlacement(const PreviewPlacement& s) {
  bool placed = false;
  if (s.width > 0 && s.height > 0) {
    const QRect wanted(s.left, s.top, s.width, s.height);
    // A place on a screen that is gone (or never was) is not used; the size still is.
    bool onScreen = false;
    for (const QScreen* screen : QGuiApplication::screens())
      onScreen = onScreen || screen->availableGeometry().intersects(wanted);
    resize(std::max(s.width, 320), std::max(s.height, 240));
    if (onScreen) move(s.left, s.top);
    placed = onScreen;
  }
  if (!placed) {
    // First opening: on the dialog's screen, beside the dialog on the side with more room, so
    // that the thresholds it serves stay in sight.
    const QScreen* screen = dialog_.screen();
    const QRect avail = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
    if (s.width <= 0 || s.height <= 0)
      resize(std::min(1100, avail.width() * 9 / 10), std::min(720, avail.height() * 9 / 10));
    const QRect d = dialog_.frameGeometry();
    constexpr int kGap = 8;  // and room for the frame the window manager adds
    const int onRight = avail.right() - d.right() - 2 * kGap;
    const int onLeft = d.left() - avail.left() - 2 * kGap;
    const int least = std::max(320, minimumSizeHint().width());
    const int room = std::max(onRight, onLeft);
    QPoint at(d.right() + kGap, d.top());
    if (room >= least) {
      resize(std::min(width(), room), height());
      at.setX(onRight >= onLeft ? d.right() + kGap : d.left() - kGap - width());
    } else {
      // No room beside it: on the left, over the dialog's left part at most, clear of the
      // thresholds' group.
      const int inside = dialog_.geometry().left() - d.left();
      const QRect thresholds = DialogRectToPixels(128, 221, 144, 53, dialog_.baseUnits());
      const int edge = d.left() + inside + thresholds.left() - kGap;
      resize(std::max(least, std::min(width(), edge - avail.left())), height());
      at.setX(edge - width());
    }
    if (at.y() + height() > avail.bottom() - 32) at.setY(avail.bottom() - height() - 32);
    move(std::max(avail.left(), at.x()), std::max(avail.top(), at.y()));
  }
  SetLayout(s.layout);
  SetSingleLayer(s.single);
  if (s.zoomPerMille > 0) {
    SetZoom(s.zoomPerMille / 1000.0);
    if (s.centerX >= 0 && s.centerY >= 0)
      restoredCenter_ = QPointF(s.centerX / 1000.0, s.centerY / 1000.0);
  } else {
    ZoomToFit();
  }
}

PreviewPlacement PreviewWindow::Placement() const {
  PreviewPlacement s;
  // The frame's place, as move() takes it, and the inside's size, as resize() does.
  s.left = pos().x();
  s.top = pos().y();
  s.width = width();
  s.height = height();
  s.layout = layout_;
  s.single = single_;
  s.zoomPerMille =
      state_.fit() ? 0 : std::max(1, static_cast<int>(std::lround(state_.zoom() * 1000)));
  // As a share of the sheet, so that a sheet of another size opens on the same part of it.
  if (!state_.fit() && !shownFrame_.isEmpty()) {
    const auto share = [](double at, int length) {
      return std::clamp(static_cast<int>(std::lround(at * 1000 / length)), 0, 1000);
    };
    s.centerX = share(state_.center().x(), shownFrame_.width());
    s.centerY = share(state_.center().y(), shownFrame_.height());
  }
  return s;
}

void PreviewWindow::SavePlacement() const {
  const std::string& path = dialog_.profilePath();
  Profile profile;
  // An unreadable profile is the dialog's to report; the preview's place is not worth a box.
  if (!profile.Load(path).ok()) return;
  StorePreviewPlacement(Placement(), profile);
  profile.Save(path);
}

bool PreviewWindow::event(QEvent* event) {
  // A modal dialog blocks every window but its own, so the scan dialog would block the preview:
  // while one is open the preview counts as that dialog's window, and stays in use beside it,
  // so that the sheet just scanned can be looked at before the next one. It is the main
  // dialog's again once the scan dialog is done: counted as no window's, it would be blocked by
  // the main dialog's own modality, and F5 would not make it the active window.
  if (event->type() == QEvent::WindowBlocked) {
    if (auto* scan = qobject_cast<ScanDialog*>(QApplication::activeModalWidget())) {
      // Later: Qt is in the middle of telling its windows which are blocked.
      QMetaObject::invokeMethod(
          this,
          [this, scan = QPointer<ScanDialog>(scan)] {
            QWindow* window = windowHandle();
            if (!scan || !scan->isVisible() || !window || !scan->windowHandle()) return;
            window->setTransientParent(scan->windowHandle());
            const auto back = [this] {
              if (QWindow* shown = windowHandle())
                shown->setTransientParent(dialog_.windowHandle());
            };
            connect(scan, &QDialog::finished, this, back);
            connect(scan, &QObject::destroyed, this, back);
          },
          Qt::QueuedConnection);
    }
  }
  return QWidget::event(event);
}

void PreviewWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

void PreviewWindow::closeEvent(QCloseEvent* event) {
  SavePlacement();
  QWidget::closeEvent(event);
}

void PreviewWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!focusWidget()) views_[0]->setFocus();
  // Opened while the scanner loop runs: its last sheet.
  if (!source_ && dialog_.scanLoop()->lastSheet()) ShowScanned(dialog_.scanLoop()->lastSheet());
  if (!source_) {
    // Back from closed: the selected entry, else the file shown last.
    TakeSelectedEntry();
    if (!source_ && !lastPath_.empty()) ShowFile(lastPath_);
  }
  ScheduleUpdate();
  FitIfWanted();
}

void PreviewWindow::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // Closed, the preview holds no image.
  if (!event->spontaneous()) Release();
}

void PreviewWindow::dragEnterEvent(QDragEnterEvent* event) {
  // The files the file list would take; the first of them is shown.
  if (!DroppedSheetFiles(*event->mimeData()).empty()) event->acceptProposedAction();
}

void PreviewWindow::dropEvent(QDropEvent* event) {
  const std::vector<std::string> sheets = DroppedSheetFiles(*event->mimeData());
  if (sheets.empty()) return;
  ShowFile(sheets.front());
  event->acceptProposedAction();
}

}  // namespace fenrik
