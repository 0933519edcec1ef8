#pragma once
// Which page of the help belongs to a window or control. Windows and controls carry the
// help context numbers of their design in the dynamic property "HelpContext"; those
// without one name their page in "HelpTopic". A topic is a page of the help folder,
// with an anchor where the page has several sections ("export.html#print").
#include <QString>

class QWidget;

namespace zmt2 {

inline constexpr char kHelpContents[] = "index.html";

// The page of a help context number; the contents for a number without a page.
QString HelpTopicOfContext(int context);
// The topic of `widget`: that of the nearest of it and its parents that has one, else
// the contents.
QString HelpTopicOf(const QWidget* widget);
// Gives `widget` its topic (for windows whose design has no help context number).
void SetHelpTopic(QWidget& widget, const char* topic);

}  // namespace zmt2
