#pragma once
// Drawing the printed data table on a paged device (a printer, the print preview or a
// PDF writer) with QPainter: A4 portrait, laid out as data_table_layout.h describes.
#include <QPagedPaintDevice>

#include "zmt2/files/data_table_values.h"

namespace zmt2::files {

// Sets the device to A4 without margins and draws every page; false when the device
// cannot be painted on.
bool RenderDataTable(QPagedPaintDevice& device, const DataTableDocument& document);

}  // namespace zmt2::files
