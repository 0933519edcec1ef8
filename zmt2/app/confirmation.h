#pragma once
// How the main window asks the user a yes/no question before it acts.
#include <QString>
#include <functional>
#include <memory>

class QMessageBox;
class QWidget;

namespace zmt2 {

// Asks `question`; true for Yes. `default_yes`: Yes is the default button, else No.
using Confirmation = std::function<bool(const QString& question, bool default_yes)>;

// A message box with Yes and No ("Да" and "Нет" once Qt's translations are loaded) and
// the question icon, captioned with the application title.
std::unique_ptr<QMessageBox> MakeQuestionBox(QWidget* parent, const QString& question,
                                             bool default_yes);
// Asks in that box, modally.
bool AskInMessageBox(QWidget* parent, const QString& question, bool default_yes);

}  // namespace zmt2
