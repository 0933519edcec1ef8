/*
 * Restores and saves a form's top-left corner in a profile section. Restoring reads the stored
 * position for the size of the form's screen, or the primary screen while the form has none, and
 * moves the form there; saving writes back the current x and y.
 */
#include "zmt2/app/form_position.h"

#include <QGuiApplication>
#include <QScreen>

namespace zmt2 {

void RestoreFormPosition(QWidget& form, const platform::profile::ProfileFile& ini,
                         std::string_view section, ExtentPx size) {
    const QScreen* screen = form.screen() ? form.screen() : QGuiApplication::primaryScreen();
    const QSize screen_size = screen->geometry().size();
    const PositionPx position =
        ReadWindowPosition(ini, section, {screen_size.width(), screen_size.height()}, size);
    form.move(position.Left, position.Top);
}

void SaveFormPosition(const QWidget& form, const platform::profile::ProfileFile& ini,
                      std::string_view section) {
    WriteWindowPosition(ini, section, {form.x(), form.y()});
}

}  // namespace zmt2
