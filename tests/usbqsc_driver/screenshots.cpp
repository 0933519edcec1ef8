// Takes a picture of each page of the utility running on the driver with a simulated
// four-port adapter, for the README: usbqsc_screenshots FOLDER (run it under a display,
// e.g. xvfb-run -a).
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QTabWidget>
#include <cstdio>

#include "tests/usbqsc_driver/driver_fixture.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString("docs");
    QDir().mkpath(folder);
    usbqsc::testing::UtilityOnDriver machine;
    auto dialog = machine.OpenUtility();
    dialog->show();
    const char* names[] = {"configuration", "diagnostics", "advanced-settings", "global-settings"};
    for (int tab = 0; tab < 4; ++tab) {
        dialog->Sheet()->setCurrentIndex(tab);
        if (tab == 1) {
            dialog->Page(1)->findChild<QAbstractButton*>("1000")->click();  // internal loopback
        }
        QApplication::processEvents();
        const QString file = folder + "/usbqsc-" + names[tab] + ".png";
        if (!dialog->grab().save(file)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
            return 1;
        }
        std::printf("%s\n", qPrintable(file));
    }
    dialog.reset();
    return machine.Shutdown().empty() ? 0 : 1;
}
