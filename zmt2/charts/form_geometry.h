#pragma once
// Placing a chart window by the geometry it keeps in ZMT2.ini, and keeping it there when
// the window closes.
#include <QWidget>
#include <string_view>

#include "platform/profile/profile_file.h"
#include "zmt2/charts/window_geometry.h"
#include "zmt2/settings/form_position.h"

namespace zmt2::charts {

// Size, position and maximized state from `section`; the minimum size applies, and the
// window grows no larger than the screen.
void RestoreFormGeometry(QWidget& window, const platform::profile::ProfileFile& ini,
                         std::string_view section, ExtentPx design, ExtentPx minimum);
void SaveFormGeometry(const QWidget& window, const platform::profile::ProfileFile& ini,
                      std::string_view section);

}  // namespace zmt2::charts
