#include "zmt2/app/help_topics.h"

#include <QVariant>
#include <QWidget>

namespace zmt2 {
namespace {

struct ContextTopic {
    int context;
    const char* topic;
};

// The help context numbers of the windows and buttons as designed.
constexpr ContextTopic kContextTopics[] = {
    {2, "about.html"},         // the about box
    {6, "charts.html"},        // the graph and histogram windows, their "OK" buttons
    {8, "export.html#print"},  // the print buttons of the graph and histogram
    {10, "statistics.html"},   // the statistics dialog
    {11, "settings.html"},     // the settings dialog
};

constexpr char kContextProperty[] = "HelpContext";
constexpr char kTopicProperty[] = "HelpTopic";

}  // namespace

QString HelpTopicOfContext(int context) {
    for (const ContextTopic& entry : kContextTopics) {
        if (entry.context == context) return QString::fromUtf8(entry.topic);
    }
    return QString::fromUtf8(kHelpContents);
}

QString HelpTopicOf(const QWidget* widget) {
    for (; widget != nullptr; widget = widget->parentWidget()) {
        if (const QVariant topic = widget->property(kTopicProperty); topic.isValid()) {
            return topic.toString();
        }
        if (const QVariant context = widget->property(kContextProperty);
            context.isValid() && context.toInt() != 0) {
            return HelpTopicOfContext(context.toInt());
        }
    }
    return QString::fromUtf8(kHelpContents);
}

void SetHelpTopic(QWidget& widget, const char* topic) {
    widget.setProperty(kTopicProperty, QString::fromUtf8(topic));
}

}  // namespace zmt2
