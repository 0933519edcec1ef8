#pragma once
// The edit of a calibration code, at most four characters: typing lets through the digits
// 0 to 9 and the letters A to F (a to f become upper case), Backspace, copy, cut and
// paste, and swallows every other character; keys that only move the cursor or delete
// work as usual. A paste (keys, context menu, middle button) puts four hexadecimal digits
// in place of the whole text and refuses any other text, leaving the edit as it was;
// nothing can be dropped on it.
#include <QLineEdit>

namespace zmt2 {

class HexCodeEdit final : public QLineEdit {
public:
    explicit HexCodeEdit(QWidget* parent = nullptr);

    // Pastes `text` as the rule above says; false when it was refused.
    bool PasteCode(const QString& text);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};

}  // namespace zmt2
