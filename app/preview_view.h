#pragma once

#include <QImage>
#include <QObject>
#include <QPointF>
#include <QString>
#include <QWidget>
#include <memory>
#include <vector>

#include "app/preview_image.h"
#include "imaging/dib.h"

namespace fenrik {

class LatestTaskRunner;

// Zoom and centre shared by the preview's views, so that they move in step. The centre is a frame
// position (the written file's pixels); zoom is screen pixels per frame pixel.
class PreviewViewState : public QObject {
  Q_OBJECT
 public:
  static constexpr double kMinZoom = 1.0 / 64;
  static constexpr double kMaxZoom = 32;

  double zoom() const { return zoom_; }
  QPointF center() const { return center_; }
  bool fit() const { return fit_; }

  // Sets both; zoom held to its range, the centre to the frame (see SetBounds). `fit` says the
  // zoom was chosen to show the whole picture (and is chosen again when the views change size).
  void Set(double zoom, QPointF center, bool fit = false);
  // The frame the centre is held to, so that a pan cannot take the picture out of the views;
  // empty: no picture, the centre goes anywhere.
  void SetBounds(QSizeF frame);

 signals:
  void changed();

 private:
  double zoom_ = 1;
  QPointF center_;
  bool fit_ = true;
  QSizeF bounds_;
};

// One view of the preview: a picture in the frame, drawn at the shared zoom and centre. The wheel
// zooms around the cursor, dragging pans; the frame position under the cursor is reported.
// Only what is on screen is converted for painting. At 1:1 and above that is done at once; below
// it a quick nearest-pixel picture is shown at once and the averaged one follows from a thread of
// the view's own, so the event loop is never held up by a large view.
class PreviewView : public QWidget {
  Q_OBJECT
 public:
  explicit PreviewView(PreviewViewState& state, QWidget* parent = nullptr);
  ~PreviewView() override;

  // What to show (held until replaced); with no picture the message stands in the middle.
  void SetPicture(SharedDib picture, bool turned, const QString& message = {});
  FramedDib picture() const { return {picture_.get(), turned_}; }
  const QString& message() const { return message_; }
  // Rings drawn over the picture around these frame points (the peg holes), not into screen().
  void SetMarks(std::vector<QPointF> centres, double radius);
  const std::vector<QPointF>& marks() const { return marks_; }

  // The frame position under a point of the widget.
  QPointF FrameAt(QPointF widgetPoint) const;
  // The frame position a widget point shows: the one whose pixel is drawn there (its middle).
  QPointF FrameUnder(QPointF widgetPoint) const;
  // Paints of the finished picture (not of a quick one still being averaged) so far.
  int finishedPaints() const { return finishedPaints_; }
  // True while the picture on screen is the quick one.
  bool rough() const { return rough_; }
  // What is on screen (tests).
  const QImage& screen() const { return screen_; }

 signals:
  // Frame position under the cursor, or (-1, -1) when the cursor left the view.
  void hovered(int x, int y);
  // After a paint; `finished` when it showed the averaged or exact picture.
  void painted(bool finished);
  void resized();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Redraw();

  PreviewViewState& state_;
  SharedDib picture_;
  bool turned_ = false;
  QString message_;
  std::vector<QPointF> marks_;
  double markRadius_ = 0;
  QImage screen_;
  bool stale_ = true;
  bool rough_ = false;
  int drawSerial_ = 0;  // the averaged picture that may still replace the quick one
  bool dragging_ = false;
  QPointF dragFrom_;
  int finishedPaints_ = 0;
  std::unique_ptr<LatestTaskRunner> drawer_;  // last member: joined first
};

}  // namespace fenrik
