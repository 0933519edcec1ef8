/*
 * Finds the help folder and sends help requests to one lazily created HelpWindow. The desk is an
 * application-wide event filter from construction to destruction and turns each F1 press without
 * modifiers into Show with that widget's topic. window_ is a QPointer, so it turns null when the
 * viewer deletes itself.
 */
#include "zmt2/app/help_desk.h"

#include <QApplication>
#include <QFileInfo>
#include <QKeyEvent>

#include "zmt2/app/help_topics.h"
#include "zmt2/app/help_window.h"

namespace zmt2 {

QString FindHelpFolder(const QStringList& candidates) {
    for (const QString& folder : candidates) {
        if (QFileInfo(folder + QLatin1Char('/') + QString::fromUtf8(kHelpContents)).isFile()) {
            return QFileInfo(folder).absoluteFilePath();
        }
    }
    return {};
}

HelpDesk::HelpDesk(QString folder, QObject* parent) : QObject(parent), folder_(std::move(folder)) {
    qApp->installEventFilter(this);
}

HelpDesk::~HelpDesk() {
    qApp->removeEventFilter(this);
    // window_.data() is null once the viewer has closed, and deleting null does nothing.
    delete window_.data();
}

HelpWindow* HelpDesk::Window() const {
    return window_;
}

void HelpDesk::Show(const QString& topic) {
    if (!Available()) return;
    if (!window_) window_ = new HelpWindow(folder_);
    window_->ShowTopic(topic);
    window_->show();
    window_->raise();
    window_->activateWindow();
}

bool HelpDesk::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_F1 && key->modifiers() == Qt::NoModifier) {
            Show(HelpTopicOf(static_cast<QWidget*>(watched)));
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace zmt2
