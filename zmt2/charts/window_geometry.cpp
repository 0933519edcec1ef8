/*
 * Reads a window's size, position and maximized flag from one profile section, and writes them
 * back. The size is settled first, because the placement rule needs the clamped size. Writing a
 * maximized window leaves the stored position and size as they were.
 */
#include "zmt2/charts/window_geometry.h"

#include <algorithm>

#include "zmt2/settings/profile_values.h"

namespace zmt2::charts {
namespace {

// Caps at the screen first and then raises to the minimum. A minimum larger than the screen
// therefore wins: for example 300 with a 200 screen gives 300.
int Bounded(int value, int minimum, int screen) {
    return std::max(std::min(value, screen), minimum);
}

}  // namespace

WindowGeometry ReadWindowGeometry(const platform::profile::ProfileFile& ini,
                                  std::string_view section, ExtentPx screen, ExtentPx design,
                                  ExtentPx minimum) {
    const platform::profile::ProfileSnapshot values = ini.Read();
    WindowGeometry geometry;
    geometry.Size.Width =
        Bounded(ReadInteger(values, section, "Width", design.Width), minimum.Width, screen.Width);
    geometry.Size.Height =
        Bounded(ReadInteger(values, section, "Height", design.Height), minimum.Height, screen.Height);
    // Takes the size already clamped above, so an oversized stored width cannot push the window
    // off the screen through its placement.
    geometry.Position = ReadWindowPosition(values, section, screen, geometry.Size);
    // A window as high as the screen has no 25 pixels to spare below it.
    geometry.Position.Top = std::max(geometry.Position.Top, 0);
    geometry.Maximized = ReadFlag(values, section, "Maximized", false);
    return geometry;
}

void WriteWindowGeometry(const platform::profile::ProfileFile& ini, std::string_view section,
                         const WindowGeometry& geometry) {
    if (geometry.Maximized) {
        ini.WriteString(section, "Maximized", "Y");
        return;
    }
    ini.WriteString(section, "Maximized", "N");
    WriteWindowPosition(ini, section, geometry.Position);
    WriteInteger(ini, section, "Width", geometry.Size.Width);
    WriteInteger(ini, section, "Height", geometry.Size.Height);
}

}  // namespace zmt2::charts
