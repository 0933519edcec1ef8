#pragma once
// What the graph and histogram windows take from the main window besides LoggerState:
// the settings file, where they keep their geometry, and the two comment edits, which go
// into their titles and are read at every redraw.
#include <functional>

#include "platform/profile/profile_file.h"
#include "zmt2/charts/chart_titles.h"

namespace zmt2::charts {

struct ChartSettings {
    platform::profile::ProfileFile Ini;
    // The comment edits as they read now; empty: no comments.
    std::function<HeaderComments()> Comments;

    HeaderComments CurrentComments() const { return Comments ? Comments() : HeaderComments{}; }
};

}  // namespace zmt2::charts
