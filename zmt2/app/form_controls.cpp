#include "zmt2/app/form_controls.h"

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QString>
#include <QStringList>
#include <algorithm>

namespace zmt2 {
namespace {

constexpr int kFontPixels = 11;

struct HintParts {
    QString Short;
    QString Long;
};

HintParts SplitHint(const char* hint) {
    const QString text = QString::fromUtf8(hint);
    const auto bar = text.indexOf(QLatin1Char('|'));
    if (bar < 0) return {text, text};
    return {text.left(bar), text.mid(bar + 1)};
}

}  // namespace

QFont ProgramFont() {
    QFont font;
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
    panel->setTextFormat(Qt::PlainText);
    SetHint(*panel, hint);
    return panel;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const char* caption, QPoint position) {
    auto* label = new QLabel(QString::fromUtf8(caption), parent);
    label->setObjectName(QString::fromUtf8(name));
    label->move(position);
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

void WidenToFitTexts(QWidget& form) {
    const auto depth = [&form](const QWidget* widget) {
        int levels = 0;
        for (; widget != &form; widget = widget->parentWidget()) ++levels;
        return levels;
    };
    QList<QWidget*> widgets = form.findChildren<QWidget*>();
    // The deepest first, so that a group has grown for its controls before its own
    // parent makes room for it.
    std::stable_sort(widgets.begin(), widgets.end(),
                     [&](const QWidget* a, const QWidget* b) { return depth(a) > depth(b); });
    for (QWidget* widget : widgets) {
        QWidget* parent = widget->parentWidget();
        if (parent->layout() != nullptr || widget->isWindow()) continue;
        const auto* label = qobject_cast<QLabel*>(widget);
        if (qobject_cast<QCheckBox*>(widget) || qobject_cast<QRadioButton*>(widget) ||
            (label != nullptr && !label->wordWrap())) {
            widget->resize(std::max(widget->width(), widget->sizeHint().width()), widget->height());
        }
        const int needed = widget->geometry().right() + 1 + std::max(widget->x(), 0);
        if (needed <= parent->width()) continue;
        if (parent == &form && form.minimumWidth() == form.maximumWidth()) {
            form.setFixedWidth(needed);
        } else {
            parent->resize(needed, parent->height());
        }
    }
}

ArrowSpinEdit::ArrowSpinEdit(QWidget* parent, const char* name, QRect geometry, int minimum,
                             int maximum, int value, const char* hint)
    : QSpinBox(parent) {
    setObjectName(QString::fromUtf8(name));
    setGeometry(geometry);
    setRange(minimum, maximum);
    setValue(value);
    lineEdit()->setReadOnly(true);
    SetHint(*this, hint);
}

void ArrowSpinEdit::focusInEvent(QFocusEvent* event) {
    QSpinBox::focusInEvent(event);
    lineEdit()->deselect();
}

}  // namespace zmt2
