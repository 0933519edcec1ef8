/*
 * Builds a MonitorStarter closure that finds the monitor program and starts it without waiting,
 * writing a reason through its pointer when that fails.
 */
#include "usbqsc/app/debug_monitor.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace usbqsc {

MonitorStarter MakeMonitorStarter(QString program) {
    return [program](QString* reason) {
        // The running program's own directory is searched first, so a copy beside usbqsc is
        // preferred over one on PATH.
        QString path = QStandardPaths::findExecutable(program, {QCoreApplication::applicationDirPath()});
        if (path.isEmpty()) path = QStandardPaths::findExecutable(program);
        if (path.isEmpty()) {
            *reason = program + " was not found";
            return false;
        }
        QProcess process;
        process.setProgram(path);
        // The detached program gets no input of its own.
        process.setStandardInputFile(QProcess::nullDevice());
        if (!process.startDetached()) {
            *reason = process.errorString();
            return false;
        }
        return true;
    };
}

}  // namespace usbqsc
