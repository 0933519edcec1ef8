#pragma once
// How the main window asks the user a yes/no question before it acts.
#include <QString>
#include <functional>

class QWidget;

namespace zmt2 {

// Asks `question`; true for Yes. `default_yes`: Yes is the default button, else No.
using Confirmation = std::function<bool(const QString& question, bool default_yes)>;

// A modal message box with Yes and No and the question icon, captioned with the
// application title.
bool AskInMessageBox(QWidget* parent, const QString& question, bool default_yes);

}  // namespace zmt2
