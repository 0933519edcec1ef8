#pragma once
// The help viewer: the pages of the help folder (HTML) with links between them, "Назад",
// "Вперёд" and "Содержание". Links out of the folder open in the desktop's programs.
#include <QString>
#include <QWidget>

class QPushButton;
class QTextBrowser;

namespace zmt2 {

class HelpWindow final : public QWidget {
public:
    // `folder`: the help folder, holding index.html.
    explicit HelpWindow(const QString& folder, QWidget* parent = nullptr);

    // Shows `topic` ("page.html" or "page.html#anchor").
    void ShowTopic(const QString& topic);
    // The page and anchor shown.
    QString Topic() const;

private:
    QTextBrowser* Browser = nullptr;
    QPushButton* ButtonBack = nullptr;
    QPushButton* ButtonForward = nullptr;
    QPushButton* ButtonContents = nullptr;
};

}  // namespace zmt2
