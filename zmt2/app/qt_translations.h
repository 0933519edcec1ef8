#pragma once
// Qt's own texts (the buttons of message boxes, the file, print and print preview dialogs)
// in Russian, whatever the locale of the system: the program speaks Russian only.
class QCoreApplication;

namespace zmt2 {

// Installs Qt's Russian translations into `application`; false when they are not
// installed on this machine (Qt's texts then stay English).
bool LoadQtTranslations(QCoreApplication& application);

}  // namespace zmt2
