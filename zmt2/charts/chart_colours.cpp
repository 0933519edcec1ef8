/*
 * Turns the program's colour numbers, and the three range colours, into Qt colours.
 */
#include "zmt2/charts/chart_colours.h"

namespace zmt2::charts {

// The low byte is red, the next green, the third blue, and the top byte is ignored; for example,
// 255 gives QColor(255, 0, 0).
QColor ColourOf(std::uint32_t colour_number) {
    return QColor(static_cast<int>(colour_number & 0xFF),
                  static_cast<int>((colour_number >> 8) & 0xFF),
                  static_cast<int>((colour_number >> 16) & 0xFF));
}

QColor ColourOf(RangeColour colour) {
    switch (colour) {
        case RangeColour::Blue:
            return ColourOf(kColourBlue);
        case RangeColour::Green:
            return ColourOf(kColourGreen);
        case RangeColour::Red:
            // Red, and any value outside the enum, falls through to red.
            break;
    }
    return ColourOf(kColourRed);
}

}  // namespace zmt2::charts
