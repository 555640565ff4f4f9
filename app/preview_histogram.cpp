/*
 * Counts a sheet's pixels per channel value and shows the counts as three stacked plots whose
 * threshold lines the mouse can ask to move. HistogramOf makes the counts; SetHistogram and
 * SetThresholds store what paintEvent draws and schedule the repaint. Painting and mouse handling
 * share the geometry of PlotRect and XOfValue, so a change there moves both together. A left press
 * picks the channel, which dragging_ holds until release.
 */
#include "app/preview_histogram.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "imaging/image_view.h"

namespace fenrik {
namespace {

// Only marked for translation here; paintEvent looks them up, and its context must stay
// "PreviewWindow" to match.
constexpr const char* kChannelNames[] = {QT_TRANSLATE_NOOP("PreviewWindow", "赤"),
                                         QT_TRANSLATE_NOOP("PreviewWindow", "緑"),
                                         QT_TRANSLATE_NOOP("PreviewWindow", "青")};
const QColor kChannelColors[] = {QColor(200, 40, 40), QColor(30, 150, 40), QColor(40, 70, 210)};
constexpr int kMargin = 6;
constexpr int kLabelWidth = 22;
constexpr int kGap = 8;

}  // namespace

// An empty sheet, or a depth other than 8 or 24 bits, gives all-zero counts.
SheetHistogram HistogramOf(const ImageView& sheet) {
  SheetHistogram h;
  if (!sheet) return h;
  const int w = sheet.width, ht = sheet.height, bits = sheet.bits;
  auto& [red, green, blue] = h.counts;
  if (bits == 24) {
    for (int y = 0; y < ht; ++y) {
      const std::uint8_t* p = sheet.Row(y);
      for (int x = 0; x < w; ++x, p += 3) {
        ++blue[p[0]];
        ++green[p[1]];
        ++red[p[2]];
      }
    }
  } else if (bits == 8) {
    // Counting indices first means the colour table is walked once, not once per pixel.
    std::array<std::uint32_t, 256> perIndex{};
    for (int y = 0; y < ht; ++y) {
      const std::uint8_t* p = sheet.Row(y);
      for (int x = 0; x < w; ++x) ++perIndex[p[x]];
    }
    const RgbQuad* table = sheet.palette.data();
    const std::size_t entries = sheet.palette.size();
    for (std::size_t k = 0; k < 256; ++k) {
      // An index past the table reads as black, as classification reads it.
      const RgbQuad c = k < entries ? table[k] : RgbQuad{0, 0, 0, 0};
      // Added, not assigned, since entries can share a value: two with red 200, used 10 and 5
      // times, give red[200] = 15.
      red[c.rgbRed] += perIndex[k];
      green[c.rgbGreen] += perIndex[k];
      blue[c.rgbBlue] += perIndex[k];
    }
  }
  return h;
}

HistogramWidget::HistogramWidget(QWidget* parent) : QWidget(parent) {
  setMinimumSize(200, 240);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
  setCursor(Qt::SizeHorCursor);
}

QSize HistogramWidget::sizeHint() const { return {2 * kMargin + kLabelWidth + 256 + 4, 360}; }

void HistogramWidget::SetHistogram(std::shared_ptr<const SheetHistogram> histogram) {
  histogram_ = std::move(histogram);
  update();
}

void HistogramWidget::SetThresholds(int red, int green, int blue) {
  // Clamped so that the lines stay inside the plots.
  const std::array<int, 3> t{std::clamp(red, 0, 255), std::clamp(green, 0, 255),
                             std::clamp(blue, 0, 255)};
  if (t == thresholds_) return;
  thresholds_ = t;
  update();
}

// At height 360 each plot is (360 - 12 - 16) / 3 = 110 high, with tops at 6, 124 and 242.
QRect HistogramWidget::PlotRect(int channel) const {
  const int plotHeight = (height() - 2 * kMargin - 2 * kGap) / 3;
  const int left = kMargin + kLabelWidth;
  const int width = std::max(1, this->width() - left - kMargin);
  return QRect(left, kMargin + channel * (plotHeight + kGap), width, std::max(1, plotHeight));
}

// The plots share left edge and width, so channel 0 stands for all three. In a plot 260 wide,
// value 200 lies round(200 * 259 / 256) = 202 pixels from the left.
int HistogramWidget::XOfValue(int value) const {
  const QRect r = PlotRect(0);
  // Value v owns the v-th of 256 equal columns; the line stands on its left edge.
  return r.left() + static_cast<int>(std::lround(value * (r.width() - 1) / 256.0));
}

// Inverse of XOfValue: offset 202 of 260 gives 199.66, rounded to 200. The right edge gives 256,
// hence the clamp, which also serves drags that leave the plot sideways.
int HistogramWidget::ValueAtX(int x) const {
  const QRect r = PlotRect(0);
  const int v = static_cast<int>(std::lround((x - r.left()) * 256.0 / (r.width() - 1)));
  return std::clamp(v, 0, 255);
}

int HistogramWidget::ChannelAt(QPoint p) const {
  for (int c = 0; c < 3; ++c) {
    // Widened over the label, the right margin and half of each gap, so neighbouring zones meet
    // without overlapping.
    const QRect r = PlotRect(c).adjusted(-kLabelWidth, -kGap / 2, kMargin, kGap / 2);
    if (r.contains(p)) return c;
  }
  return -1;
}

void HistogramWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().window());
  for (int c = 0; c < 3; ++c) {
    const QRect r = PlotRect(c);
    painter.fillRect(r, Qt::white);
    painter.setPen(palette().color(QPalette::Mid));
    // drawRect's outline reaches one pixel past the rectangle's size, hence the reduction.
    painter.drawRect(r.adjusted(0, 0, -1, -1));
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(QRect(kMargin, r.top(), kLabelWidth, r.height()), Qt::AlignVCenter,
                     QCoreApplication::translate("PreviewWindow", kChannelNames[c]));
    if (histogram_) {
      // Paper dominates a sheet: the counts are drawn on a log scale so the pencil shows.
      const auto& counts = histogram_->counts[c];
      const double top =
          std::log1p(static_cast<double>(*std::max_element(counts.begin(), counts.end())));
      QPainterPath path;
      path.moveTo(r.left(), r.bottom());
      for (int v = 0; v < 256; ++v) {
        // With a peak of 999999, a count of 999 reaches half the height. With nothing counted top
        // is 0, and the test avoids dividing by it.
        const double level = top > 0 ? std::log1p(static_cast<double>(counts[v])) / top : 0;
        const double y = r.bottom() - level * (r.height() - 2);
        path.lineTo(XOfValue(v), y);
        path.lineTo(XOfValue(v + 1 > 255 ? 255 : v + 1), y);
      }
      path.lineTo(r.right(), r.bottom());
      path.closeSubpath();
      QColor fill = kChannelColors[c];
      fill.setAlpha(150);
      painter.fillPath(path, fill);
    }
    const int x = XOfValue(thresholds_[c]);
    painter.setPen(QPen(Qt::black, 2));
    painter.drawLine(x, r.top(), x, r.bottom());
    painter.setPen(palette().color(QPalette::WindowText));
    const QString value = QString::number(thresholds_[c]);
    const int textWidth = painter.fontMetrics().horizontalAdvance(value);
    // The number moves to the line's left when it would run past the plot's right edge.
    const int textX = x + 4 + textWidth < r.right() ? x + 4 : x - 4 - textWidth;
    painter.drawText(textX, r.top() + painter.fontMetrics().ascent() + 2, value);
  }
}

void HistogramWidget::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  dragging_ = ChannelAt(event->position().toPoint());
  if (dragging_ >= 0) emit thresholdDragged(dragging_, ValueAtX(event->position().toPoint().x()));
}

// Only x matters once a drag has begun: straying over another plot keeps the channel chosen at the
// press.
void HistogramWidget::mouseMoveEvent(QMouseEvent* event) {
  if (dragging_ >= 0 && (event->buttons() & Qt::LeftButton))
    emit thresholdDragged(dragging_, ValueAtX(event->position().toPoint().x()));
}

void HistogramWidget::mouseReleaseEvent(QMouseEvent*) { dragging_ = -1; }

}  // namespace fenrik
