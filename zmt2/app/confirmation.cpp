/*
 * Builds a yes/no question box captioned with the application title and asks in it modally. The
 * box is returned apart from the asking, so a caller can make one without running it.
 */
#include "zmt2/app/confirmation.h"

#include <QMessageBox>

#include "zmt2/app/application.h"

namespace zmt2 {

std::unique_ptr<QMessageBox> MakeQuestionBox(QWidget* parent, const QString& question,
                                             bool default_yes) {
    auto box =
        std::make_unique<QMessageBox>(QMessageBox::Question, QString::fromUtf8(kApplicationTitle),
                                      question, QMessageBox::Yes | QMessageBox::No, parent);
    box->setDefaultButton(default_yes ? QMessageBox::Yes : QMessageBox::No);
    box->setWindowModality(Qt::ApplicationModal);
    return box;
}

bool AskInMessageBox(QWidget* parent, const QString& question, bool default_yes) {
    // The box belongs to the temporary pointer and is destroyed when this statement ends. Any
    // result other than Yes gives false.
    return MakeQuestionBox(parent, question, default_yes)->exec() == QMessageBox::Yes;
}

}  // namespace zmt2
