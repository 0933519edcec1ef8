#pragma once
// Dialogs that keep their position (Left and Top in a section of ZMT2.ini of their own):
// placed by the window placement rule on the screen they open on, the position written
// back when they close.
#include <QWidget>
#include <string_view>

#include "platform/profile/profile_file.h"
#include "zmt2/settings/window_placement.h"

namespace zmt2 {

// The size of the screen `form` is on.
ExtentPx ScreenExtent(const QWidget& form);

// Moves `form`, whose size is `size`, to the position stored under `section`.
void RestoreFormPosition(QWidget& form, const platform::profile::ProfileFile& ini,
                         std::string_view section, ExtentPx size);
void SaveFormPosition(const QWidget& form, const platform::profile::ProfileFile& ini,
                      std::string_view section);

}  // namespace zmt2
