#pragma once
// The colours of the chart windows. They are kept as the program's colour numbers, whose
// bytes run blue, green, red from high to low (red is 255).
#include <QColor>
#include <cstdint>

#include "zmt2/charts/range_colouring.h"

namespace zmt2::charts {

inline constexpr std::uint32_t kColourRed = 255;
inline constexpr std::uint32_t kColourGreen = 32768;
inline constexpr std::uint32_t kColourBlue = 16711680;
inline constexpr std::uint32_t kColourMaroon = 128;
inline constexpr std::uint32_t kColourBlack = 0;
// The graph's background, a pale yellow.
inline constexpr std::uint32_t kGraphFillColour = 14024702;
// The text of "График точки росы", a brown.
inline constexpr std::uint32_t kDewPointTextColour = 16512;

QColor ColourOf(std::uint32_t colour_number);
QColor ColourOf(RangeColour colour);

}  // namespace zmt2::charts
