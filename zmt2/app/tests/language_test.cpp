// ZMT2 speaks Russian under any locale: with Qt's translations loaded, the stock dialogs
// do too. This program runs under the C locale.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>

#include "zmt2/app/confirmation.h"
#include "zmt2/app/qt_translations.h"
#include "zmt2/testing/qt_test_environment.h"

namespace {

// Before the application object exists.
[[maybe_unused]] const bool kCLocale = ::setenv("LC_ALL", "C", 1) == 0;

// Strips '&' mnemonic markers so button and label texts compare as plain words.
QString Plain(QString text) {
    return text.remove(QLatin1Char('&'));
}

TEST(RussianDialogs, QuestionsAnswerDaOrNetWithTheDesignedDefault) {
    // Confirms that kCLocale took effect before the application object was created.
    ASSERT_EQ(QLocale::system().name(), "C");
    // The translations must load even though the system locale is C.
    ASSERT_TRUE(zmt2::LoadQtTranslations(*qApp));
    // Each pass builds a question box with one of the two default answers.
    for (const bool default_yes : {true, false}) {
        SCOPED_TRACE(default_yes);
        const auto box =
            zmt2::MakeQuestionBox(nullptr, "Начать новый процесс регистрации?", default_yes);
        EXPECT_EQ(box->windowTitle(), "Терморегистратор ZMT-2");
        EXPECT_EQ(box->text(), "Начать новый процесс регистрации?");
        EXPECT_EQ(Plain(box->button(QMessageBox::Yes)->text()), "Да");
        EXPECT_EQ(Plain(box->button(QMessageBox::No)->text()), "Нет");
        EXPECT_EQ(box->defaultButton(),
                  box->button(default_yes ? QMessageBox::Yes : QMessageBox::No));
    }

    QFileDialog open(nullptr, "Отрытие файла...");
    // Forces the Qt-built dialog so its child widgets can be found by object name.
    open.setOption(QFileDialog::DontUseNativeDialog);
    const auto* name = open.findChild<QLabel*>("fileNameLabel");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(Plain(name->text()), "Имя файла:");
    const auto* buttons = open.findChild<QDialogButtonBox*>("buttonBox");
    ASSERT_NE(buttons, nullptr);
    // Russian captions on the file dialog show that Qt's own translations apply under the C
    // locale, not only the program's texts.
    EXPECT_EQ(Plain(buttons->button(QDialogButtonBox::Cancel)->text()), "Отмена");
}

}  // namespace
