#pragma once
// The geometry that the graph and histogram windows keep in a section of ZMT2.ini of
// their own: "Width", "Height", "Left", "Top" and "Maximized". The size defaults to the
// window's designed size and stays within its minimum and the screen; the position
// follows the program's placement rule for that size. A maximized window stores only
// "Maximized" = "Y", so that it comes back at its last normal place.
#include <string_view>

#include "platform/profile/profile_file.h"
#include "zmt2/settings/window_placement.h"

namespace zmt2::charts {

struct WindowGeometry {
    PositionPx Position;
    ExtentPx Size;
    bool Maximized = false;
};

// `design`: the size without stored values; `minimum`: the smallest size allowed.
WindowGeometry ReadWindowGeometry(const platform::profile::ProfileFile& ini,
                                  std::string_view section, ExtentPx screen, ExtentPx design,
                                  ExtentPx minimum);
void WriteWindowGeometry(const platform::profile::ProfileFile& ini, std::string_view section,
                         const WindowGeometry& geometry);

}  // namespace zmt2::charts
