#pragma once

#include <QString>
#include <QWidget>
#include <array>
#include <memory>
#include <optional>
#include <string>

#include "app/preview_histogram.h"
#include "app/preview_render.h"
#include "app/preview_view.h"

class QComboBox;
class QLabel;
class QPushButton;
class QSplitter;

namespace fenrik {

class LatestTaskRunner;
class MainDialog;
class Profile;

// How the preview lays out its views.
enum class PreviewLayout { kLeftRight = 0, kTopBottom = 1, kSingle = 2 };
// What a view shows.
enum class PreviewLayer { kScan = 0, kResult = 1, kMask = 2 };

// The preview's own state in the profile, in a section of its own.
struct PreviewPlacement {
  int left = 0, top = 0, width = 0, height = 0;  // width 0: no place stored yet
  PreviewLayout layout = PreviewLayout::kLeftRight;
  PreviewLayer single = PreviewLayer::kResult;  // what the single view shows
  int zoomPerMille = 0;                         // 0: fit
  // The views' centre as thousandths of the sheet's frame; -1: the middle.
  int centerX = -1, centerY = -1;
};
PreviewPlacement LoadPreviewPlacement(const Profile& profile);
void StorePreviewPlacement(const PreviewPlacement& placement, Profile& profile);

// The live preview: one sheet (the file list's selected entry, the scanner loop's last sheet, or a
// file dropped here) shown as scanned and as the job would write it with the dialog's settings as
// they stand, recomputed on a thread of its own after every change. The window never waits for a
// computation: a newer change replaces one still waiting, and a result older than the one shown,
// or of another sheet, is dropped.
class PreviewWindow : public QWidget {
  Q_OBJECT
 public:
  // Without a renderer, the job's chain kept stage by stage (PreviewPipeline).
  explicit PreviewWindow(MainDialog& dialog, PreviewRenderer renderer = {});
  ~PreviewWindow() override;

  void SetLayout(PreviewLayout layout);
  PreviewLayout layout() const { return layout_; }
  void SetSingleLayer(PreviewLayer layer);
  PreviewLayer singleLayer() const { return single_; }
  void ZoomToFit();
  void SetZoom(double zoom);  // around the views' centre

  // Sheets from elsewhere than the file list.
  void ShowFile(const std::string& path, std::size_t page = 0);
  // Another page of the file shown (from 0; held to its pages), as the page keys choose it.
  void ShowPage(int page);
  int page() const;
  int pages() const { return pages_; }  // of the file shown; 0 while not known
  void ShowScanned(SharedDib sheet);

  // The state in the profile: read before the first showing, written at closing.
  void RestorePlacement(const PreviewPlacement& placement);
  PreviewPlacement Placement() const;
  void SavePlacement() const;

  // What is shown (tests and the benchmark).
  const SharedDib& sheet() const { return sheet_; }
  const PreviewImages& shown() const { return shown_; }
  const RenderParams* shownParams() const { return shownParams_.get(); }
  int requestedGeneration() const { return requested_; }
  int shownGeneration() const { return shownGeneration_; }
  // How long the computing thread took for the shown result, in ms.
  double shownRenderMs() const { return shownRenderMs_; }
  // True while a change has not reached the screen yet.
  bool Computing() const { return updateQueued_ || (source_ && shownGeneration_ < requested_); }
  // Returns once the computing thread is idle (results may still wait in the event queue).
  void WaitForWorker() const;

  PreviewView* View(int index) const { return views_[index]; }
  PreviewViewState& viewState() { return state_; }
  HistogramWidget* Histogram() const { return histogram_; }
  QLabel* StatusLine() const { return status_; }
  QComboBox* LayoutBox() const { return layoutBox_; }
  QComboBox* LayerBox() const { return layerBox_; }
  // The status line's text for a frame position (what hovering there shows).
  QString StatusAt(int x, int y) const;

 signals:
  // A result reached the views (generation as numbered by requestedGeneration).
  void resultShown(int generation);

 protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  struct Source;
  struct Outcome;
  struct SheetCache;

  void BuildWidgets();
  void FollowDialog();
  void ScheduleUpdate();
  void Update();
  void Request(PreviewParams params);
  void Accept(const std::shared_ptr<Outcome>& outcome);
  void SetSource(std::shared_ptr<Source> source);
  void TakeSelectedEntry();
  void Release();
  void RefreshViews();
  void RefreshState();
  void FitIfWanted();
  void UpdateThresholdLines();
  void Hovered(int x, int y);
  PreviewParams CurrentParams() const;
  QSize Frame() const;

  MainDialog& dialog_;
  PreviewRenderer renderer_;
  PreviewViewState state_;
  std::array<PreviewView*, 2> views_{};
  QSplitter* splitter_ = nullptr;
  HistogramWidget* histogram_ = nullptr;
  QComboBox* layoutBox_ = nullptr;
  QComboBox* layerBox_ = nullptr;
  QLabel* status_ = nullptr;
  QLabel* stateLabel_ = nullptr;
  PreviewLayout layout_ = PreviewLayout::kLeftRight;
  PreviewLayer single_ = PreviewLayer::kResult;

  std::shared_ptr<Source> source_;  // the sheet asked for
  std::string lastPath_;            // a file to show again when the window reopens
  int nextSourceId_ = 0;
  SharedDib sheet_;  // the source's sheet, once the thread has loaded it
  std::shared_ptr<const SheetHistogram> histogramData_;
  QString sheetFailure_;
  bool sheetKnown_ = false;
  int pages_ = 0;
  PreviewParams requestedParams_;
  int requested_ = 0;
  PreviewImages shown_;
  PreviewParams shownParams_;
  int shownGeneration_ = 0;
  double shownRenderMs_ = 0;
  bool shownTurned_ = false;
  QSize shownFrame_;
  bool updateQueued_ = false;
  std::optional<QPointF> restoredCenter_;  // fractions of the frame, for the first sheet shown
  int hoverX_ = -1, hoverY_ = -1;
  std::shared_ptr<SheetCache> cache_;         // the computing thread's alone
  std::unique_ptr<LatestTaskRunner> worker_;  // last member: joined first
};

}  // namespace fenrik
