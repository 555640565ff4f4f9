#pragma once

#include <QImage>
#include <QPointF>
#include <QSize>
#include <cstdint>
#include <optional>

namespace fenrik {

// How a picture lies in the preview's frame: the frame is the written file's (x to the right, y
// down from the top-left corner). The scan is shown turned when the result is, so that both views
// of one sheet line up pixel for pixel.
struct FramedDib {
  const std::uint8_t* dib = nullptr;
  bool turned = false;  // shown a quarter turn anticlockwise, as ClassifySheet turns a sheet
};

// The frame's size of a picture (width and height exchanged when turned).
QSize FrameSize(const FramedDib& picture);

// The DIB pixel (column, stored row) under frame position (x, y); none outside.
struct DibPixel {
  int column, storedRow;
};
std::optional<DibPixel> PixelUnder(const FramedDib& picture, int x, int y);

// The colour of a DIB pixel (through the colour table for 4- and 8-bit pictures) and, for palette
// pictures, its index.
QRgb PixelColor(const std::uint8_t* dib, DibPixel p);
std::optional<int> PixelIndex(const std::uint8_t* dib, DibPixel p);

// Fills `target` (RGB32) with the part of the picture that a view shows: target pixel (tx, ty)
// shows frame position origin + (t + 0.5) / zoom. Below 1:1 a pixel averages the frame pixels it
// covers (up to 4 × 4 samples), so that thin lines stay visible; outside the picture it takes
// `backdrop`. The work is proportional to the target's size, whatever the picture's; `threads`
// bands of rows are drawn at once.
// `nearest` takes one sample per pixel at every zoom: the quick picture shown while the averaged
// one is drawn.
void DrawFramed(const FramedDib& picture, double zoom, QPointF origin, QRgb backdrop,
                QImage& target, int threads = 1, bool nearest = false);

// Samples per axis that DrawFramed takes at a zoom: 1 at 1:1 and above.
int SamplesAt(double zoom);

}  // namespace fenrik
