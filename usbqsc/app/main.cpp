// usbqsc: the configuration utility of the USB multi-serial adapter's driver.
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/registry/registry_store.h"
#include "usbqsc/app/command_line.h"
#include "usbqsc/app/debug_monitor.h"
#include "usbqsc/app/registry_location.h"
#include "usbqsc/devices/driver_connection.h"
#include "usbqsc/pages/message_box.h"
#include "usbqsc/pages/utility_dialog.h"

namespace {

bool Exists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

// The registry shared with the driver. A file that is not there yet (the driver never
// ran) is not made here: the utility then sees an empty registry.
std::unique_ptr<platform::registry::RegistryStore> OpenRegistry(const std::string& path) {
    if (!Exists(path)) {
        std::fprintf(stderr, "usbqsc: no registry at %s (has the driver run?)\n", path.c_str());
        return platform::registry::RegistryStore::OpenInMemory();
    }
    std::string error;
    auto store = platform::registry::RegistryStore::Open(path, &error);
    if (!store) std::fprintf(stderr, "usbqsc: cannot open the registry %s: %s\n", path.c_str(), error.c_str());
    return store;
}

}  // namespace

int main(int argc, char** argv) {
    const usbqsc::CommandLine line =
        usbqsc::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    switch (line.action) {
        case usbqsc::CommandLine::Action::Help:
            std::fputs(usbqsc::Usage().c_str(), stdout);
            return 0;
        case usbqsc::CommandLine::Action::Version:
            std::printf("usbqsc %s\n", USBQSC_VERSION);
            return 0;
        case usbqsc::CommandLine::Action::Error:
            std::fprintf(stderr, "usbqsc: %s\nTry 'usbqsc --help'.\n", line.error.c_str());
            return 2;
        case usbqsc::CommandLine::Action::Run:
            break;
    }

    QApplication application(argc, argv);
    QApplication::setApplicationName("usbqsc");
    // Desktops match the window to the menu entry usbqsc.desktop by this name.
    QApplication::setDesktopFileName("usbqsc");
    QApplication::setApplicationVersion(USBQSC_VERSION);
    const std::string path =
        !line.registry.empty()
            ? line.registry
            : usbqsc::DefaultRegistryPath(geteuid() == 0, std::getenv("XDG_STATE_HOME"),
                                          std::getenv("HOME"));
    auto registry = OpenRegistry(path);
    if (!registry) {
        usbqsc::ShowMessage(nullptr, usbqsc::kRegistryCorrupted);
        return 1;
    }
    auto driver = usbqsc::ConnectToDriver();
    usbqsc::CUtilityDialog dialog({*registry, *driver, usbqsc::MakeMonitorStarter()});
    dialog.exec();
    return 0;
}
