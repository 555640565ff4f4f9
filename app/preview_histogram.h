#pragma once

#include <QWidget>
#include <array>
#include <cstdint>
#include <memory>

#include "imaging/image_view.h"

namespace fenrik {

// Pixels of a sheet per value of each channel: [0] red, [1] green, [2] blue (the dialog's order of
// the threshold edits). An 8-bit sheet counts through its colour table.
struct SheetHistogram {
  std::array<std::array<std::uint32_t, 256>, 3> counts{};
};
SheetHistogram HistogramOf(const ImageView& sheet);

// The three channels' histograms one above the other, each with its threshold drawn as a line at
// the threshold's value: a channel value left of the line is below the threshold. Pressing or
// dragging in a channel's plot asks for that threshold to move there; the line itself moves only
// when SetThresholds says so (the dialog's spin box stays the one place the value lives).
class HistogramWidget : public QWidget {
  Q_OBJECT
 public:
  explicit HistogramWidget(QWidget* parent = nullptr);

  void SetHistogram(std::shared_ptr<const SheetHistogram> histogram);
  // Red, green, blue.
  void SetThresholds(int red, int green, int blue);
  int Threshold(int channel) const { return thresholds_[channel]; }

  // Where a channel's plot lies and the x of a value in it (tests drag by these).
  QRect PlotRect(int channel) const;
  int XOfValue(int value) const;
  int ValueAtX(int x) const;

  QSize sizeHint() const override;

 signals:
  // channel 0 red, 1 green, 2 blue; value 0..255.
  void thresholdDragged(int channel, int value);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  int ChannelAt(QPoint p) const;

  std::shared_ptr<const SheetHistogram> histogram_;
  std::array<int, 3> thresholds_{200, 200, 200};
  int dragging_ = -1;
};

}  // namespace fenrik
