/*
 * Helpers that create the program's widgets with an object name, a fixed pixel geometry and a
 * hint, each owned by its parent. The file also provides the program font and a spin box whose
 * text cannot be typed. A hint is a "short|long" string: the short part becomes the tooltip, the
 * long part the status tip.
 */
#include "zmt2/app/form_controls.h"

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <QStringList>

namespace zmt2 {
namespace {

constexpr int kFontPixels = 11;
constexpr int kGroupTitleMargins = 16;  // the title starts a few pixels in from the corner

struct HintParts {
    QString Short;
    QString Long;
};

// Splits at the first bar. "a|b" gives "a" and "b", "a|b|c" gives "a" and "b|c", and text without
// a bar gives the whole text for both parts.
HintParts SplitHint(const char* hint) {
    const QString text = QString::fromUtf8(hint);
    const auto bar = text.indexOf(QLatin1Char('|'));
    if (bar < 0) return {text, text};
    return {text.left(bar), text.mid(bar + 1)};
}

}  // namespace

int GroupTitleWidth(const QGroupBox& group) {
    // For example, a title 100 pixels wide gives a width of 116.
    return group.fontMetrics().horizontalAdvance(group.title()) + kGroupTitleMargins;
}

QFont ProgramFont() {
    QFont font;
    // Qt tries the families in this order and uses the first one that is installed.
    font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans Condensed"),
                      QStringLiteral("Liberation Sans Narrow"), QStringLiteral("Sans Serif")});
    font.setPixelSize(kFontPixels);
    return font;
}

void SetHint(QWidget& widget, const char* hint) {
    const HintParts parts = SplitHint(hint);
    widget.setToolTip(parts.Short);
    widget.setStatusTip(parts.Long);
}

void SetHint(QAction& action, const char* hint) {
    const HintParts parts = SplitHint(hint);
    action.setToolTip(parts.Short);
    action.setStatusTip(parts.Long);
}

QLabel* MakePanel(QWidget* parent, const char* name, QRect geometry, const char* hint) {
    auto* panel = new QLabel(parent);
    panel->setObjectName(QString::fromUtf8(name));
    panel->setGeometry(geometry);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setAlignment(Qt::AlignCenter);
    // Plain text format, so the text is shown as written even if it contains markup characters.
    panel->setTextFormat(Qt::PlainText);
    SetHint(*panel, hint);
    return panel;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const char* caption, QPoint position) {
    auto* label = new QLabel(QString::fromUtf8(caption), parent);
    label->setObjectName(QString::fromUtf8(name));
    label->move(position);
    // adjustSize sizes the label to its caption, so only the position needs to be given.
    label->adjustSize();
    return label;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const char* caption, QRect geometry,
                        const char* hint) {
    auto* button = new QPushButton(QString::fromUtf8(caption), parent);
    button->setObjectName(QString::fromUtf8(name));
    button->setGeometry(geometry);
    SetHint(*button, hint);
    return button;
}

QCheckBox* MakeCheckBox(QWidget* parent, const char* name, const char* caption, QRect geometry,
                        const char* hint) {
    auto* box = new QCheckBox(QString::fromUtf8(caption), parent);
    box->setObjectName(QString::fromUtf8(name));
    box->setGeometry(geometry);
    SetHint(*box, hint);
    return box;
}

QGroupBox* MakeGroupBox(QWidget* parent, const char* name, const char* caption, QRect geometry) {
    auto* group = new QGroupBox(QString::fromUtf8(caption), parent);
    group->setObjectName(QString::fromUtf8(name));
    group->setGeometry(geometry);
    return group;
}

ArrowSpinEdit::ArrowSpinEdit(QWidget* parent, const char* name, QRect geometry, int minimum,
                             int maximum, int value, const char* hint)
    : QSpinBox(parent) {
    setObjectName(QString::fromUtf8(name));
    setGeometry(geometry);
    // The range is set before the value, so the value is clamped into the new range. With the line
    // edit read-only, the value changes only by stepping.
    setRange(minimum, maximum);
    setValue(value);
    lineEdit()->setReadOnly(true);
    SetHint(*this, hint);
}

void ArrowSpinEdit::focusInEvent(QFocusEvent* event) {
    QSpinBox::focusInEvent(event);
    // Runs after the base handler, which may select the text when focus arrives. The read-only
    // value is then left without a selection.
    lineEdit()->deselect();
}

}  // namespace zmt2
