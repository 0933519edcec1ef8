#pragma once
// The application object of ZMT2: an exception that escapes an event handler is shown to
// the user in a message box captioned with the application title, and the program goes on.
#include <QApplication>

namespace zmt2 {

class Application final : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace zmt2
