/*
 * Loads Qt's Russian "qtbase" catalogue from Qt's translations folder and installs it.
 */
#include "zmt2/app/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace zmt2 {

bool LoadQtTranslations(QCoreApplication& application) {
    // The translator is parented to the application, which deletes it at exit; when loading fails
    // it is deleted here at once.
    auto* translator = new QTranslator(&application);
    if (!translator->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"),
                          QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

}  // namespace zmt2
