#pragma once
// The application object of ZMT2: an exception that escapes an event handler is shown to
// the user in a message box captioned with the application title, and the program goes on.
#include <QApplication>

namespace zmt2 {

// The caption of the program's message boxes. It is not Qt's application display name:
// the window system would append that to every window's title, and the windows' own
// captions stand alone.
inline constexpr const char* kApplicationTitle = "Терморегистратор ZMT-2";

class Application final : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace zmt2
