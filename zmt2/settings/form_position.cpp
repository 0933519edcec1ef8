/*
 * Connects Qt dialogs to the stored window positions: the screen size comes from the screen the
 * widget is on, or the primary screen when it reports none. Parsing and clamping are left to
 * ReadWindowPosition, and saving to WriteWindowPosition.
 */
#include "zmt2/settings/form_position.h"

#include <QGuiApplication>
#include <QScreen>

namespace zmt2 {

ExtentPx ScreenExtent(const QWidget& form) {
    const QScreen* screen = form.screen() ? form.screen() : QGuiApplication::primaryScreen();
    const QSize size = screen->geometry().size();
    return {size.width(), size.height()};
}

void RestoreFormPosition(QWidget& form, const platform::profile::ProfileFile& ini,
                         std::string_view section, ExtentPx size) {
    const PositionPx position = ReadWindowPosition(ini.Read(), section, ScreenExtent(form), size);
    form.move(position.Left, position.Top);
}

void SaveFormPosition(const QWidget& form, const platform::profile::ProfileFile& ini,
                      std::string_view section) {
    WriteWindowPosition(ini, section, {form.x(), form.y()});
}

}  // namespace zmt2
