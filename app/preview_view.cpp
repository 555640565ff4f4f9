/*
 * Draws one picture in a widget and turns wheel, mouse and arrow-key input into changes of a zoom
 * and centre that several views can share. Input goes through PreviewViewState::Set, whose changed
 * signal marks the connected views stale, and the next paint event redraws the kept screen image.
 * Where the zoom takes more than one sample a pixel, the redraw shows nearest pixels and posts the
 * averaged image to a drawing thread, which returns it through the event loop under a serial
 * number.
 */
#include "app/preview_view.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <thread>

#include "app/latest_task.h"

namespace fenrik {
namespace {

const QRgb kBackdrop = qRgb(128, 128, 128);

// Half the hardware threads, held to 1 to 4: 6 gives 3, 16 gives 4, and 0, the answer when the
// count is unknown, gives 1.
int DrawThreads() {
  const unsigned n = std::thread::hardware_concurrency();
  return static_cast<int>(std::clamp(n / 2, 1u, 4u));
}

}  // namespace

void PreviewViewState::Set(double zoom, QPointF center, bool fit) {
  zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
  if (!bounds_.isEmpty())
    center = {std::clamp(center.x(), 0.0, bounds_.width()),
              std::clamp(center.y(), 0.0, bounds_.height())};
  // Equal values stop here, so a handler of changed() that sets the same values again does not
  // loop.
  if (zoom == zoom_ && center == center_ && fit == fit_) return;
  zoom_ = zoom;
  center_ = center;
  fit_ = fit;
  emit changed();
}

void PreviewViewState::SetBounds(QSizeF frame) {
  bounds_ = frame;
  // Puts the kept centre through the clamp again: x 2500 becomes 2000 in a frame 2000 wide.
  // Without fit_, Set's default would end fitting.
  if (!bounds_.isEmpty()) Set(zoom_, center_, fit_);
}

PreviewView::PreviewView(PreviewViewState& state, QWidget* parent)
    : QWidget(parent), state_(state), drawer_(std::make_unique<LatestTaskRunner>()) {
  setMouseTracking(true);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMinimumSize(120, 120);
  setCursor(Qt::OpenHandCursor);
  connect(&state_, &PreviewViewState::changed, this, [this] {
    stale_ = true;
    update();
  });
}

// A running task still names this view as the receiver of its image, so the runner goes while the
// view is whole.
PreviewView::~PreviewView() { drawer_.reset(); }

void PreviewView::SetPicture(SharedDib picture, bool turned, const QString& message) {
  if (picture == picture_ && turned == turned_ && message == message_) return;
  picture_ = std::move(picture);
  turned_ = turned;
  message_ = message;
  stale_ = true;
  update();
}

void PreviewView::SetMarks(std::vector<QPointF> centres, double radius) {
  if (centres == marks_ && radius == markRadius_) return;
  marks_ = std::move(centres);
  markRadius_ = radius;
  update();
}

QPointF PreviewView::FrameAt(QPointF p) const {
  const QPointF half(width() / 2.0, height() / 2.0);
  // In a view 400 wide at zoom 2 with centre x 100, widget x 300 gives 100 + (300 - 200) / 2 =
  // 150.
  return state_.center() + (p - half) / state_.zoom();
}

QPointF PreviewView::FrameUnder(QPointF p) const {
  // A screen pixel shows the frame position at its middle (as DrawFramed samples it).
  return FrameAt(QPointF(std::floor(p.x()) + 0.5, std::floor(p.y()) + 0.5));
}

void PreviewView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  emit resized();
}

void PreviewView::Redraw() {
  if (screen_.size() != size()) screen_ = QImage(size(), QImage::Format_RGB32);
  // Raised even when no average is posted, so one still under way for an earlier state is dropped
  // on arrival.
  ++drawSerial_;
  const double zoom = state_.zoom();
  const QPointF origin = FrameAt(QPointF(0, 0));
  const FramedDib framed{picture_.get(), turned_};
  if (SamplesAt(zoom) == 1) {
    DrawFramed(framed, zoom, origin, kBackdrop, screen_);
    rough_ = false;
    return;
  }
  // Nearest pixels now (what 1:1 costs), the average from the drawing thread.
  DrawFramed(framed, zoom, origin, kBackdrop, screen_, 1, true);
  rough_ = true;
  const int serial = drawSerial_;
  const QSize size = this->size();
  const int threads = DrawThreads();
  // The task draws from copies, and its share of the picture keeps the pixels alive if SetPicture
  // replaces them meanwhile.
  drawer_->Post([this, picture = picture_, turned = turned_, zoom, origin, size, serial, threads] {
    auto image = std::make_shared<QImage>(size, QImage::Format_RGB32);
    DrawFramed({picture.get(), turned}, zoom, origin, kBackdrop, *image, threads);
    QMetaObject::invokeMethod(
        this,
        [this, image, serial] {
          if (serial != drawSerial_) return;  // the view has moved on since
          screen_ = *image;
          rough_ = false;
          // stale_ stays as it is: setting it would make the paint call Redraw and start again
          // from the rough image.
          update();
        },
        Qt::QueuedConnection);
  });
}

void PreviewView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (!picture_) {
    painter.fillRect(rect(), QColor(kBackdrop));
    painter.setPen(Qt::white);
    painter.drawText(rect().adjusted(12, 12, -12, -12), Qt::AlignCenter | Qt::TextWordWrap,
                     message_);
    rough_ = false;
  } else {
    // A resize does not set stale_, so the size is compared too.
    if (stale_ || screen_.size() != size()) {
      Redraw();
      stale_ = false;
    }
    painter.drawImage(0, 0, screen_);
    if (!marks_.empty()) {
      painter.setRenderHint(QPainter::Antialiasing);
      painter.setPen(QPen(QColor(0, 200, 255), 2));
      const QPointF half(width() / 2.0, height() / 2.0);
      // At least 6 screen pixels, so that rings stay visible when zoomed out: radius 40 at zoom
      // 0.1 would be 4.
      const double r = std::max(6.0, markRadius_ * state_.zoom());
      for (const QPointF& c : marks_) {
        const QPointF at = half + (c - state_.center()) * state_.zoom();
        painter.drawEllipse(at, r, r);
        painter.drawLine(at - QPointF(r / 3, 0), at + QPointF(r / 3, 0));
        painter.drawLine(at - QPointF(0, r / 3), at + QPointF(0, r / 3));
      }
    }
  }
  if (!rough_) ++finishedPaints_;
  emit painted(!rough_);
}

void PreviewView::wheelEvent(QWheelEvent* event) {
  const double notches = event->angleDelta().y() / 120.0;
  if (notches == 0) return;
  const QPointF at = event->position();
  const QPointF under = FrameAt(at);
  // Clamped before Set does it, because the centre below is worked out from this zoom and would
  // drift at the limits.
  const double zoom = std::clamp(state_.zoom() * std::pow(1.25, notches),
                                 PreviewViewState::kMinZoom, PreviewViewState::kMaxZoom);
  // The frame position under the cursor stays under it.
  const QPointF half(width() / 2.0, height() / 2.0);
  state_.Set(zoom, under - (at - half) / zoom);
  event->accept();
}

void PreviewView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  dragging_ = true;
  dragFrom_ = event->position();
  setCursor(Qt::ClosedHandCursor);
}

void PreviewView::mouseMoveEvent(QMouseEvent* event) {
  if (dragging_) {
    const QPointF delta = event->position() - dragFrom_;
    // Moves on even when the centre is held at the frame's edge, so dragging back pans at once.
    dragFrom_ = event->position();
    state_.Set(state_.zoom(), state_.center() - delta / state_.zoom());
  }
  const QPointF f = FrameUnder(event->position());
  // Floor, not a bare cast, which would turn -0.5 into column 0 instead of -1.
  emit hovered(static_cast<int>(std::floor(f.x())), static_cast<int>(std::floor(f.y())));
}

void PreviewView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  dragging_ = false;
  setCursor(Qt::OpenHandCursor);
}

void PreviewView::leaveEvent(QEvent*) { emit hovered(-1, -1); }

void PreviewView::keyPressEvent(QKeyEvent* event) {
  // A tenth of the view a press, the way the picture moves under a drag to the other side.
  QPointF step;
  switch (event->key()) {
    case Qt::Key_Left:
      step = {-width() / 10.0, 0};
      break;
    case Qt::Key_Right:
      step = {width() / 10.0, 0};
      break;
    case Qt::Key_Up:
      step = {0, -height() / 10.0};
      break;
    case Qt::Key_Down:
      step = {0, height() / 10.0};
      break;
    default:
      return QWidget::keyPressEvent(event);
  }
  // The step is in screen pixels: 800 wide at zoom 2 moves 80 of them, 40 frame pixels.
  state_.Set(state_.zoom(), state_.center() + step / state_.zoom());
}

}  // namespace fenrik
