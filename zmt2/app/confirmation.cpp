#include "zmt2/app/confirmation.h"

#include <QGuiApplication>
#include <QMessageBox>

namespace zmt2 {

bool AskInMessageBox(QWidget* parent, const QString& question, bool default_yes) {
    QMessageBox box(QMessageBox::Question, QGuiApplication::applicationDisplayName(), question,
                    QMessageBox::Yes | QMessageBox::No, parent);
    box.setDefaultButton(default_yes ? QMessageBox::Yes : QMessageBox::No);
    box.setWindowModality(Qt::ApplicationModal);
    return box.exec() == QMessageBox::Yes;
}

}  // namespace zmt2
