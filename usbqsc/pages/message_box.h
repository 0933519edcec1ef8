#pragma once
// Every message of the utility is shown through here: an OK-only message box captioned
// with the main window's caption. Tests answer the boxes instead of a user.
#include <QString>
#include <functional>

class QWidget;

namespace usbqsc {

void ShowMessage(QWidget* parent, const QString& text);

// While an answerer is set, each message goes to it instead of a box (it stands for the
// user pressing OK). An empty function shows boxes again.
void SetMessageAnswerer(std::function<void(const QString& text)> answerer);

}  // namespace usbqsc
