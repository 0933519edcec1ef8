/*
 * Restores a window's size, position and maximized state from a section of the settings file, and
 * saves them back. The size limits are worked out from the screen and the given minimum.
 */
#include "zmt2/charts/form_geometry.h"

#include <algorithm>

namespace zmt2::charts {

void RestoreFormGeometry(QWidget& window, const platform::profile::ProfileFile& ini,
                         std::string_view section, ExtentPx design, ExtentPx minimum) {
    const ExtentPx screen = ScreenExtent(window);
    const WindowGeometry geometry = ReadWindowGeometry(ini, section, screen, design, minimum);
    window.setMinimumSize(minimum.Width, minimum.Height);
    // Taking the larger value keeps the maximum at or above the minimum, even on a screen smaller
    // than the minimum size.
    window.setMaximumSize(std::max(screen.Width, minimum.Width),
                          std::max(screen.Height, minimum.Height));
    window.resize(geometry.Size.Width, geometry.Size.Height);
    window.move(geometry.Position.Left, geometry.Position.Top);
    // The maximized flag is added to the window's existing state rather than replacing it.
    if (geometry.Maximized) window.setWindowState(window.windowState() | Qt::WindowMaximized);
}

void SaveFormGeometry(const QWidget& window, const platform::profile::ProfileFile& ini,
                      std::string_view section) {
    // The saved geometry is the current one, so for a maximized window its maximized position and
    // size are written along with the flag.
    WriteWindowGeometry(
        ini, section,
        {{window.x(), window.y()}, {window.width(), window.height()}, window.isMaximized()});
}

}  // namespace zmt2::charts
