#pragma once
// The program's help: finds the help folder, opens the help viewer at a topic (one
// viewer, brought to the front when open) and answers F1 in every window with the topic
// of the window or control that has the focus. Without a help folder it does nothing.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

namespace zmt2 {

class HelpWindow;

// The first of `candidates` that holds the help's contents page, or an empty text.
QString FindHelpFolder(const QStringList& candidates);

class HelpDesk final : public QObject {
public:
    // `folder`: the help folder, empty when there is none.
    explicit HelpDesk(QString folder, QObject* parent = nullptr);
    ~HelpDesk() override;

    bool Available() const { return !folder_.isEmpty(); }
    void Show(const QString& topic);
    // The viewer, while it is open.
    HelpWindow* Window() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    const QString folder_;
    QPointer<HelpWindow> window_;
};

}  // namespace zmt2
