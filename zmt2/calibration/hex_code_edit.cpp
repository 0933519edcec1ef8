/*
 * Filters what reaches a QLineEdit holding one calibration code. The paste keys, the context
 * menu's paste action and the middle button all route their text through PasteCode. PasteCode has
 * PastedCalibrationCode validate the text and replaces the whole edit text on success.
 */
#include "zmt2/calibration/hex_code_edit.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <memory>

#include "zmt2/calibration/calibration_codes.h"

namespace zmt2 {
namespace {

bool IsHexLetterOrDigit(QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
}

bool IsCursorKey(int key) {
    return key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Home || key == Qt::Key_End;
}

QString ClipboardText(QClipboard::Mode mode) {
    const QClipboard* clipboard = QGuiApplication::clipboard();
    return clipboard ? clipboard->text(mode) : QString();
}

}  // namespace

HexCodeEdit::HexCodeEdit(QWidget* parent) : QLineEdit(parent) {
    setMaxLength(4);  // a code is four digits; a fifth would go unread
    setAcceptDrops(false);
}

bool HexCodeEdit::PasteCode(const QString& text) {
    const auto code = PastedCalibrationCode(text.toStdString());
    if (!code) return false;
    // Selecting all first makes the four digits replace the text instead of joining it.
    selectAll();
    insert(QString::fromStdString(*code));  // one undo step, and textEdited like typing
    return true;
}

void HexCodeEdit::keyPressEvent(QKeyEvent* event) {
    // Paste is tested before the modifier check below, which would otherwise swallow Ctrl+V.
    if (event->matches(QKeySequence::Paste)) {
        PasteCode(ClipboardText(QClipboard::Clipboard));
        return;
    }
    if (event->matches(QKeySequence::Copy) || event->matches(QKeySequence::Cut)) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    const QString text = event->text();
    if (event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) {
        // Of the other control keys only cursor movement gets through (no select-all,
        // undo or line editing shortcuts).
        if (text.isEmpty() && IsCursorKey(event->key())) QLineEdit::keyPressEvent(event);
        event->accept();
        return;
    }
    if (text.size() == 1 && text[0].isPrint()) {
        if (IsHexLetterOrDigit(text[0])) {
            // A copy of the event with its text in upper case is passed on, so 'a' enters as 'A'
            // with the same key, modifiers and repeat count.
            QKeyEvent upper(event->type(), event->key(), event->modifiers(), text.toUpper(),
                            event->isAutoRepeat(), static_cast<quint16>(event->count()));
            QLineEdit::keyPressEvent(&upper);
        }
        event->accept();  // any other character is swallowed
        return;
    }
    // Backspace, Delete, cursor movement and the keys the dialog itself handles.
    QLineEdit::keyPressEvent(event);
}

void HexCodeEdit::contextMenuEvent(QContextMenuEvent* event) {
    std::unique_ptr<QMenu> menu(createStandardContextMenu());
    // The standard menu's paste action, found by its object name, is rewired to PasteCode; the
    // other actions keep their usual behaviour.
    if (QAction* paste = menu->findChild<QAction*>(QStringLiteral("edit-paste"))) {
        // Dropping every connection of triggered keeps the stock paste from also running.
        disconnect(paste, &QAction::triggered, nullptr, nullptr);
        connect(paste, &QAction::triggered, this,
                [this] { PasteCode(ClipboardText(QClipboard::Clipboard)); });
    }
    menu->exec(event->globalPos());
}

void HexCodeEdit::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::MiddleButton) {
        // A middle click pastes the selection clipboard under the same rule; returning here keeps
        // the base class from handling the release.
        if (!isReadOnly()) PasteCode(ClipboardText(QClipboard::Selection));
        event->accept();
        return;
    }
    QLineEdit::mouseReleaseEvent(event);
}

}  // namespace zmt2
