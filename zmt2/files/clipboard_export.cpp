/*
 * Builds one QMimeData holding the text both as Unicode text and as Windows-1251 bytes under
 * kWindows1251TextType, then sets it as the application clipboard's content, replacing what was
 * there.
 */
#include "zmt2/files/clipboard_export.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "zmt2/files/windows1251.h"

namespace zmt2::files {

void PutTextOnClipboard(const std::string& utf8) {
    auto* data = new QMimeData;
    data->setText(QString::fromStdString(utf8));
    const std::string ansi = ToWindows1251(utf8);
    data->setData(kWindows1251TextType,
                  QByteArray(ansi.data(), static_cast<qsizetype>(ansi.size())));
    QGuiApplication::clipboard()->setMimeData(data);  // takes ownership
}

}  // namespace zmt2::files
