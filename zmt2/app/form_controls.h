#pragma once
// The building blocks of ZMT2's forms: hints, read-only value panels, labels, buttons,
// group boxes and spin edits that change only through their arrows, placed at fixed
// pixel positions as the forms are designed, in the program's font.
#include <QFont>
#include <QRect>
#include <QSpinBox>

class QAction;
class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QWidget;

namespace zmt2 {

// The program's font: a small sans serif of 11 pixels, the size the forms are laid out
// for.
QFont ProgramFont();

// A hint "short|long": the short part becomes the tooltip, the long part the text the
// status bar shows while the pointer is over the control. Without a bar both are the
// whole text; an empty part shows nothing.
void SetHint(QWidget& widget, const char* hint);
void SetHint(QAction& action, const char* hint);

// A sunken panel that shows a value and cannot be edited.
QLabel* MakePanel(QWidget* parent, const char* name, QRect geometry, const char* hint = "");
QLabel* MakeLabel(QWidget* parent, const char* name, const char* caption, QPoint position);
QPushButton* MakeButton(QWidget* parent, const char* name, const char* caption, QRect geometry,
                        const char* hint = "");
QCheckBox* MakeCheckBox(QWidget* parent, const char* name, const char* caption, QRect geometry,
                        const char* hint = "");
QGroupBox* MakeGroupBox(QWidget* parent, const char* name, const char* caption, QRect geometry);

// The width a group needs for its title.
int GroupTitleWidth(const QGroupBox& group);

// A spin edit whose value changes only through its arrow buttons and arrow keys; its
// text cannot be typed over and is not selected when the edit gets the focus.
class ArrowSpinEdit final : public QSpinBox {
public:
    ArrowSpinEdit(QWidget* parent, const char* name, QRect geometry, int minimum, int maximum,
                  int value, const char* hint = "");

protected:
    void focusInEvent(QFocusEvent* event) override;
};

}  // namespace zmt2
