/*
 * Checks that a copied handle sees the original's signal, that two Sets before a wait leave a
 * single signal, and that consuming it through one copy clears it for both.
 */
#include "platform/sync/auto_reset_event.h"

#include <gtest/gtest.h>

namespace {

TEST(AutoResetEvent, OneSignalWakesOneWaiterAndCopiesShareTheEvent) {
    platform::AutoResetEvent event("GrRefreshEvent");
    platform::AutoResetEvent window_copy = event;
    EXPECT_EQ(window_copy.Name(), "GrRefreshEvent");
    EXPECT_FALSE(window_copy.TryWait());  // created unsignalled

    event.Set();
    event.Set();  // signals do not count up
    EXPECT_TRUE(window_copy.TryWait());
    EXPECT_FALSE(window_copy.TryWait());
    EXPECT_FALSE(event.TryWait());
}

}  // namespace
