// Where hosts publish and programs look, by the environment a program runs in.
#include "platform/rundir/run_dir.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

namespace platform::rundir {
namespace {

struct Case {
    const char* chosen;   // USBQSD_RUN_DIR, null: unset
    const char* runtime;  // XDG_RUNTIME_DIR, null: unset
    const char* system;
    const char* user;
    const char* own_host_as_user;  // DefaultRunDir() of a user other than root
};

void Set(const char* name, const char* value) {
    if (value == nullptr) {
        ::unsetenv(name);
    } else {
        ::setenv(name, value, 1);
    }
}

TEST(RunDirTest, UsbqsdRunDirNamesTheOneRunDir) {
    const Case cases[] = {
        {nullptr, "/run/user/1000", "/run/usbqsd", "/run/user/1000/usbqsd",
         "/run/user/1000/usbqsd"},
        {nullptr, nullptr, "/run/usbqsd", "", ""},
        {nullptr, "relative", "/run/usbqsd", "", ""},
        {"/tmp/t/usbqsd", "/run/user/1000", "/tmp/t/usbqsd", "", "/tmp/t/usbqsd"},
        {"relative", "/run/user/1000", "/run/usbqsd", "/run/user/1000/usbqsd",
         "/run/user/1000/usbqsd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.chosen ? c.chosen : "-") + " " + (c.runtime ? c.runtime : "-"));
        Set("USBQSD_RUN_DIR", c.chosen);
        Set("XDG_RUNTIME_DIR", c.runtime);
        EXPECT_EQ(SystemRunDir(), c.system);
        EXPECT_EQ(UserRunDir(), c.user);
        EXPECT_EQ(DefaultRunDir(), ::geteuid() == 0 ? c.system : c.own_host_as_user);
        // No user's host runs here: programs talk to the system's (or the chosen) one.
        EXPECT_EQ(HostControlSocket(), std::filesystem::path(c.system) / "control");
    }
    ::unsetenv("USBQSD_RUN_DIR");
}

}  // namespace
}  // namespace platform::rundir
