#pragma once
// Where a window that remembers its position (Left and Top in a section of ZMT2.ini of
// its own) opens: centred when nothing is stored; a stored position beyond the right or
// bottom edge is pulled back (the bottom one 25 pixels higher than the plain limit), a
// negative one becomes 0.
#include <optional>
#include <string_view>

#include "platform/profile/profile_file.h"
#include "platform/profile/profile_reader.h"

namespace zmt2 {

struct ExtentPx {
    int Width = 0;
    int Height = 0;
};

struct PositionPx {
    int Left = 0;
    int Top = 0;
    bool operator==(const PositionPx&) const = default;
};

// `left`, `top`: the stored values, empty when missing or not a whole number.
PositionPx PlaceWindow(std::optional<int> left, std::optional<int> top, ExtentPx screen,
                       ExtentPx window);

// PlaceWindow on the values stored under `section`.
PositionPx ReadWindowPosition(const platform::profile::ProfileReader& ini, std::string_view section,
                              ExtentPx screen, ExtentPx window);
void WriteWindowPosition(const platform::profile::ProfileFile& ini, std::string_view section,
                         PositionPx position);

}  // namespace zmt2
