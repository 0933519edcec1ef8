/*
 * Catches exceptions thrown while an event is delivered and shows their text in a critical message
 * box.
 */
#include "zmt2/app/application.h"

#include <QMessageBox>
#include <exception>

namespace zmt2 {

bool Application::notify(QObject* receiver, QEvent* event) {
    QString message;
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        message = QString::fromUtf8(error.what());
    } catch (...) {
        message = QStringLiteral("Неизвестная ошибка");
    }
    QMessageBox::critical(nullptr, QString::fromUtf8(kApplicationTitle), message);
    // Reports the event as not handled, and the event loop goes on.
    return false;
}

}  // namespace zmt2
