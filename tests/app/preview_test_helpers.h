#pragma once

#include <QSize>
#include <cstdint>
#include <filesystem>
#include <string>

#include "app/main_dialog.h"
#include "app/preview_render.h"
#include "app/preview_window.h"
#include "imaging/dib.h"

namespace fenrik {

// A synthesised pencil sheet (graphite and red pencil on grainy paper) of the given size, written
// as a BMP file; its path.
std::string WriteSheetFile(const std::filesystem::path& dir, const std::string& name, int width,
                           int height, int bits, std::uint64_t seed);

// Lets the event loop run until every change has reached the preview's views; false after 20 s.
bool Settle(PreviewWindow& preview);

// Same header, colour table and pixels.
bool SameDib(const std::uint8_t* a, const std::uint8_t* b);

// What the job's chain makes of the sheet with the dialog's controls as they stand.
PreviewImages RenderAsDialogStands(MainDialog& dialog, const std::uint8_t* sheet);

// The file list holds `paths`; the entry `row` is selected (and current).
void SelectEntry(MainDialog& dialog, int row);

// The preview shown on screen (at `size` unless it is empty), on the dialog's first entry, once
// its views show it; false when the window was not exposed or the views did not settle.
bool ShowOnFirstEntry(PreviewWindow& preview, MainDialog& dialog, QSize size = {});

}  // namespace fenrik
