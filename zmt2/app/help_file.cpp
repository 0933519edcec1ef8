/*
 * Opens a help file in the desktop's associated viewer, after checking that it exists as a regular
 * file.
 */
#include "zmt2/app/help_file.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace zmt2 {

bool OpenHelpFile(const std::string& path) {
    const QString file = QString::fromStdString(path);
    if (!QFileInfo(file).isFile()) return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(file));
}

}  // namespace zmt2
