// Every window of the program, as the user meets it, shows its designed texts whole in
// the fonts the program finds on this machine.
#include "window_walk.h"

#include <gtest/gtest.h>

#include "test_folder.h"

namespace {

TEST(WindowWalk, EveryLabelButtonGroupAndHeadingShowsItsWholeText) {
    const zmt2::testing::TestFolder folder;
    zmt2::testing::WindowWalk walk(folder.Path());
    int sights = 0;
    walk.Run([&](const std::string& sight, const std::vector<QWidget*>& windows) {
        ++sights;
        for (const QWidget* window : windows) {
            ASSERT_NE(window, nullptr) << sight;
            for (const std::string& text : zmt2::testing::ClippedTexts(*window)) {
                ADD_FAILURE() << sight << ", " << window->objectName().toStdString() << ", "
                              << text;
            }
        }
    });
    EXPECT_EQ(sights, 9);
}

}  // namespace
