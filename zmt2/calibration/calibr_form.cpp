/*
 * Builds and runs the calibration dialog: two page groups of ten rows above a row of four buttons.
 * Each row holds a name label, a disabled value edit and a HexCodeEdit. ShowValues moves codes
 * from the LoggerState images into the code edits, and each edit change recomputes every shown
 * value in CodeEditChange. The Read, Write and Default buttons change the images or the request
 * flags under the state's lock. The close event stores the position and signals Closed.
 */
#include "zmt2/calibration/calibr_form.h"

#include <QCloseEvent>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <algorithm>
#include <span>
#include <tuple>
#include <utility>

#include "zmt2/calibration/hex_code_edit.h"
#include "zmt2/settings/form_position.h"

namespace zmt2 {
namespace {

constexpr const char* kSection = "FormCalibr";
constexpr ExtentPx kClientSize{423, 351};

// Rows inside a page group: ten rows of label, value and code, a thin separator after
// the fourth (between the temperature and the humidity values).
constexpr int kFirstRowTop = 20;
constexpr int kRowStep = 26;
constexpr int kSeparatorGap = 10;
constexpr int kLabelLeft = 8;
constexpr int kValueLeft = 64;
constexpr int kValueWidth = 92;
constexpr int kCodeLeft = 160;
constexpr int kCodeWidth = 38;
constexpr int kRowHeight = 21;
constexpr int kButtonWidth = 96;
constexpr int kButtonGap = 7;
constexpr int kSeparatorAfter = 4;

constexpr std::array<const char*, 2> kPageNumbers{"18", "19"};

// Top of a row inside its group; from the fourth index on, rows are pushed down by the separator
// gap. Row 3 is at 98, row 4 at 20 + 104 + 10 = 134, and RowTop(10) is 290.
int RowTop(int row) {
    return kFirstRowTop + row * kRowStep + (row >= kSeparatorAfter ? kSeparatorGap : 0);
}

// Page 0 selects the page-18 image and any other page the page-19 image; each caller here uses the
// span under the state's lock.
std::span<std::uint8_t, 32> Image(LoggerState& state, int page) {
    return page == 0 ? std::span<std::uint8_t, 32>(state.CalibrationPage18)
                     : std::span<std::uint8_t, 32>(state.CalibrationPage19);
}

// The designed width, or more where the font needs it for the caption.
int ButtonWidth(const QPushButton& button) {
    const int margin = button.style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, &button);
    return std::max(kButtonWidth,
                    button.fontMetrics().horizontalAdvance(button.text()) + 2 * margin);
}

}  // namespace

TfrmCalibr::TfrmCalibr(LoggerState& state, platform::profile::ProfileFile ini, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      state_(state),
      ini_(std::move(ini)) {
    // Qt deletes the dialog after its close event is accepted, so a pointer held elsewhere must
    // not be used after Closed().
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName("frmCalibr");
    setProperty("HelpTopic", "calibration.html");
    setWindowTitle("Калибровка");
    setFixedSize(kClientSize.Width, kClientSize.Height);
    FormCreate();
}

void TfrmCalibr::FormCreate() {
    RestoreFormPosition(*this, ini_, kSection, kClientSize);

    // The group height follows the rows: RowTop(10) + 6 = 296. That puts the buttons at 6 + 296 +
    // 12 = 314, ending at 339 inside the 351-pixel client height.
    const int group_height = RowTop(kCalibrationValues) + 6;
    for (int page = 0; page < kPages; ++page) {
        auto* group = new QGroupBox(QStringLiteral("Страница %1").arg(kPageNumbers[page]), this);
        group->setObjectName(QStringLiteral("GroupBoxPage%1").arg(kPageNumbers[page]));
        group->setGeometry(6 + page * 208, 6, 203, group_height);
        BuildPage(page, *group);
    }

    const int button_top = 6 + group_height + 12;
    int left = 8;
    // Each button is placed at the running left edge, which then moves past its actual width plus
    // the gap. With the designed widths the buttons start at 8, 111, 214 and 317.
    for (auto [button, name, caption, handler] :
         {std::tuple{&btnRead, "btnRead", "Считать", &TfrmCalibr::btnReadClick},
          std::tuple{&btnWrite, "btnWrite", "Записать", &TfrmCalibr::btnWriteClick},
          std::tuple{&btnDefault, "btnDefault", "По умолчанию", &TfrmCalibr::btnDefaultClick}}) {
        *button = new QPushButton(QString::fromUtf8(caption), this);
        (*button)->setObjectName(name);
        (*button)->setGeometry(left, button_top, ButtonWidth(**button), 25);
        connect(*button, &QPushButton::clicked, this, handler);
        left += (*button)->width() + kButtonGap;
    }
    btnClose = new QPushButton("Закрыть", this);
    btnClose->setObjectName("btnClose");
    btnClose->setGeometry(left, button_top, ButtonWidth(*btnClose), 25);
    connect(btnClose, &QPushButton::clicked, this, &QWidget::close);

    // ShowValues fires textChanged while building_ is still true, so the handler returns at once.
    // Clearing the flag and calling CodeEditChange then fills every value edit in one pass.
    ShowValues();
    building_ = false;
    CodeEditChange();
}

void TfrmCalibr::BuildPage(int page, QWidget& group) {
    const QString suffix = QString::fromUtf8(kPageNumbers[page]);
    // The names take the room their font needs; the value edits give it up.
    int label_width = kValueLeft - kLabelLeft - 4;
    for (const auto& field : kCalibrationFields) {
        // As a label measures its text, with the glyphs' overhang.
        const QRect text = fontMetrics().boundingRect(
            QRect(0, 0, 1000, kRowHeight), Qt::TextSingleLine, QString::fromUtf8(field.Name));
        label_width = std::max(label_width, text.width());
    }
    // With no name wider than the default 52 pixels, value_left is 8 + 52 + 4 = 64 and the value
    // edit keeps 92 pixels. A 60-pixel name gives value_left 72 and a value edit 84 wide; the code
    // column stays at 160.
    const int value_left = kLabelLeft + label_width + 4;
    for (int field = 0; field < kCalibrationValues; ++field) {
        const QString name = QString::fromUtf8(kCalibrationFields[field].Name);
        const int top = RowTop(field);
        auto* label = new QLabel(name, &group);
        label->setObjectName("Label" + name + suffix);
        label->setGeometry(kLabelLeft, top, label_width, kRowHeight);

        auto* value = new QLineEdit(&group);
        value->setObjectName("EditValue" + name + suffix);
        value->setGeometry(value_left, top, kValueLeft + kValueWidth - value_left, kRowHeight);
        value->setEnabled(false);
        value_edits_[page][field] = value;

        auto* code = new HexCodeEdit(&group);
        code->setObjectName("EditCode" + name + suffix);
        code->setGeometry(kCodeLeft, top, kCodeWidth, kRowHeight);
        connect(code, &QLineEdit::textChanged, this, &TfrmCalibr::CodeEditChange);
        code_edits_[page][field] = code;
    }
    auto* separator = new QFrame(&group);
    separator->setObjectName("Separator" + suffix);
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Sunken);
    // Centred in the gap: RowTop(4) - 5 - 4 = 125, between row 3 ending at 119 and row 4 starting
    // at 134.
    separator->setGeometry(kLabelLeft, RowTop(kSeparatorAfter) - kSeparatorGap / 2 - 4,
                           group.width() - 2 * kLabelLeft, 4);
}

void TfrmCalibr::ShowValues() {
    // The codes are copied out under the lock and written to the edits after it is released. Each
    // changed text fires CodeEditChange, which reads only the edits.
    std::array<std::array<std::uint16_t, kCalibrationValues>, kPages> codes{};
    {
        auto lock = state_.Lock();
        for (int page = 0; page < kPages; ++page) {
            for (int field = 0; field < kCalibrationValues; ++field) {
                codes[page][field] = CalibrationCode(Image(state_, page), field);
            }
        }
    }
    for (int page = 0; page < kPages; ++page) {
        for (int field = 0; field < kCalibrationValues; ++field) {
            code_edits_[page][field]->setText(
                QString::fromStdString(FormatCalibrationCode(codes[page][field])));
        }
    }
}

void TfrmCalibr::CodeEditChange() {
    if (building_) return;
    for (int page = 0; page < kPages; ++page) {
        for (int field = 0; field < kCalibrationValues; ++field) {
            // Text shorter than four characters decodes as code 0, so a half-typed temperature
            // code shows -41.
            const std::uint16_t code =
                ParseCalibrationCode(code_edits_[page][field]->text().toStdString());
            const double value = DecodedCalibrationValue(kCalibrationFields[field].Scale, code);
            QLineEdit* shown = value_edits_[page][field];
            shown->setText(QString::fromStdString(FormatGeneral(value)));
            shown->setCursorPosition(0);  // a long value shows its sign and leading digits
        }
    }
}

void TfrmCalibr::btnReadClick() {
    {
        auto lock = state_.Lock();
        state_.WriteCalibrationRequest = false;
        state_.ReadCalibrationRequest = true;
    }
    // This shows the images as they are now, not what the worker will read; the read result
    // appears only on a later refresh.
    ShowValues();
}

void TfrmCalibr::btnWriteClick() {
    std::array<std::array<std::uint16_t, kCalibrationValues>, kPages> codes{};
    for (int page = 0; page < kPages; ++page) {
        for (int field = 0; field < kCalibrationValues; ++field) {
            codes[page][field] =
                ParseCalibrationCode(code_edits_[page][field]->text().toStdString());
        }
    }
    // The lock stays held to the end of the method, so the worker sees the new images and the
    // write request together.
    auto lock = state_.Lock();
    for (int page = 0; page < kPages; ++page) {
        for (int field = 0; field < kCalibrationValues; ++field) {
            SetCalibrationCode(Image(state_, page), field, codes[page][field]);
        }
    }
    // A read still pending would replace the edited images with the logger's pages before
    // they are written; the worker reads them back after writing anyway.
    state_.ReadCalibrationRequest = false;
    state_.WriteCalibrationRequest = true;
}

void TfrmCalibr::btnDefaultClick() {
    {
        auto lock = state_.Lock();
        state_.ReadCalibrationRequest = false;
        state_.WriteCalibrationRequest = false;
        for (int page = 0; page < kPages; ++page) {
            for (int field = 0; field < kCalibrationValues; ++field) {
                SetCalibrationCode(Image(state_, page), field, kFactoryCalibrationCodes[field]);
            }
        }
    }
    ShowValues();
}

void TfrmCalibr::closeEvent(QCloseEvent* event) {
    // The position is saved before Closed is emitted; accepting the event lets the delete-on-close
    // attribute remove the dialog.
    SaveFormPosition(*this, ini_, kSection);
    emit Closed();
    event->accept();
}

}  // namespace zmt2
