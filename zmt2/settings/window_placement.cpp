/*
 * Decides where a remembered window opens and stores its position, using the parsing and writing
 * from profile_values. PlaceWindow does the clamping, ReadWindowPosition feeds it the parsed Left
 * and Top, and WriteWindowPosition writes both back as decimal integers.
 */
#include "zmt2/settings/window_placement.h"

#include "zmt2/settings/profile_values.h"

namespace zmt2 {

PositionPx PlaceWindow(std::optional<int> left, std::optional<int> top, ExtentPx screen,
                       ExtentPx window) {
    const int max_left = screen.Width - window.Width;
    const int max_top = screen.Height - window.Height;
    // Centring halves the free space with integer division: a 1023-pixel screen and a 426-pixel
    // window give 298.
    PositionPx position{left.value_or(max_left / 2), top.value_or(max_top / 2)};
    if (position.Left > max_left) {
        position.Left = max_left;
    } else if (position.Left < 0) {
        position.Left = 0;
    }
    if (position.Top > max_top) {
        // A Top past the bottom limit lands 25 pixels above that limit: 384 with limit 383 gives
        // 358.
        position.Top = max_top - 25;
    } else if (position.Top < 0) {
        position.Top = 0;
    }
    return position;
}

PositionPx ReadWindowPosition(const platform::profile::ProfileReader& ini, std::string_view section,
                              ExtentPx screen, ExtentPx window) {
    return PlaceWindow(ParseInteger(ini.GetString(section, "Left", "")),
                       ParseInteger(ini.GetString(section, "Top", "")), screen, window);
}

void WriteWindowPosition(const platform::profile::ProfileFile& ini, std::string_view section,
                         PositionPx position) {
    WriteInteger(ini, section, "Left", position.Left);
    WriteInteger(ini, section, "Top", position.Top);
}

}  // namespace zmt2
