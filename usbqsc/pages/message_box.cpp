/*
 * Shows a text to the user, either in an OK information box captioned with the parent window's
 * title, or by handing it to an answerer set through SetMessageAnswerer.
 */
#include "usbqsc/pages/message_box.h"

#include <QMessageBox>
#include <QWidget>

namespace usbqsc {

namespace {

std::function<void(const QString&)>& Answerer() {
    static std::function<void(const QString&)> answerer;
    return answerer;
}

}  // namespace

void ShowMessage(QWidget* parent, const QString& text) {
    // With an answerer set, no box opens, so there is no modal wait.
    if (Answerer()) {
        Answerer()(text);
        return;
    }
    const QString caption = parent != nullptr ? parent->window()->windowTitle() : QString();
    QMessageBox::information(parent, caption, text, QMessageBox::Ok);
}

void SetMessageAnswerer(std::function<void(const QString& text)> answerer) {
    Answerer() = std::move(answerer);
}

}  // namespace usbqsc
