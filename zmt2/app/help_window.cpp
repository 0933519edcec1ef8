/*
 * A top-level help viewer: a QTextBrowser that resolves topics against the help folder, with Back,
 * Forward and Contents buttons above it. Back and Forward start disabled and then follow the
 * browser's history signals. Contents goes through ShowTopic like any other request. The window
 * deletes itself on close, and its own topic is the contents page, so F1 inside it opens the
 * contents.
 */
#include "zmt2/app/help_window.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include "zmt2/app/form_controls.h"
#include "zmt2/app/help_topics.h"

namespace zmt2 {
namespace {

constexpr QSize kInitialSize{640, 540};

}  // namespace

HelpWindow::HelpWindow(const QString& folder, QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName("frmHelp");
    setAttribute(Qt::WA_DeleteOnClose);
    setFont(ProgramFont());
    SetHelpTopic(*this, kHelpContents);
    resize(kInitialSize);

    Browser = new QTextBrowser(this);
    Browser->setObjectName("Browser");
    // Relative topics such as "export.html#print" are looked up in the help folder.
    Browser->setSearchPaths({folder});
    // External links open in the desktop's browser rather than inside the viewer.
    Browser->setOpenExternalLinks(true);
    ButtonBack = new QPushButton(QStringLiteral("Назад"), this);
    ButtonBack->setObjectName("ButtonBack");
    ButtonForward = new QPushButton(QStringLiteral("Вперёд"), this);
    ButtonForward->setObjectName("ButtonForward");
    ButtonContents = new QPushButton(QStringLiteral("Содержание"), this);
    ButtonContents->setObjectName("ButtonContents");
    ButtonBack->setEnabled(false);
    ButtonForward->setEnabled(false);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ButtonBack);
    buttons->addWidget(ButtonForward);
    buttons->addWidget(ButtonContents);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(Browser);

    connect(ButtonBack, &QPushButton::clicked, Browser, &QTextBrowser::backward);
    connect(ButtonForward, &QPushButton::clicked, Browser, &QTextBrowser::forward);
    connect(ButtonContents, &QPushButton::clicked, this,
            [this] { ShowTopic(QString::fromUtf8(kHelpContents)); });
    connect(Browser, &QTextBrowser::backwardAvailable, ButtonBack, &QPushButton::setEnabled);
    connect(Browser, &QTextBrowser::forwardAvailable, ButtonForward, &QPushButton::setEnabled);
    // The title follows the page's own title after each navigation.
    connect(Browser, &QTextBrowser::sourceChanged, this,
            [this] { setWindowTitle(QStringLiteral("Справка: ") + Browser->documentTitle()); });
}

void HelpWindow::ShowTopic(const QString& topic) {
    Browser->setSource(QUrl(topic));
}

QString HelpWindow::Topic() const {
    // Answers the current source as text, anchor included.
    return Browser->source().toString();
}

}  // namespace zmt2
