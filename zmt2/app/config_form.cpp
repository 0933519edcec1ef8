/*
 * The settings window: adapter and port choice, the temperature correction, the flags for report
 * headers, and the confirmation options. Construction builds the controls, widens them to fit the
 * font, then FormCreate loads the window position and PortType from the ini file and the remaining
 * values from the shared LoggerState. Each user choice changes LoggerState at once. Adapter, port
 * and check-box choices also write the ini file. Adapter and port changes set RecheckAdapter, and
 * a correction change sets WriteCorrectionRequest, for whatever reads those flags. On close the
 * window saves its position and emits Closed.
 */
#include "zmt2/app/config_form.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <algorithm>
#include <functional>
#include <tuple>
#include <utility>

#include "zmt2/app/form_controls.h"
#include "zmt2/settings/form_position.h"
#include "zmt2/settings/profile_values.h"

namespace zmt2 {
namespace {

constexpr const char* kSection = "FormConfig";
constexpr const char* kConfig = "Config";
constexpr ExtentPx kClientSize{357, 273};

QComboBox* MakeDropDownList(QWidget* parent, const char* name, QRect geometry) {
    auto* list = new QComboBox(parent);
    list->setObjectName(name);
    list->setGeometry(geometry);
    return list;
}

}  // namespace

TfrmConfig::TfrmConfig(LoggerState& state, platform::profile::ProfileFile ini,
                       platform::ports::PortDiscovery ports, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint |
                          Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      state_(state),
      ini_(std::move(ini)),
      ports_(std::move(ports)) {
    // The window deletes itself when closed, so holders of its pointer must drop it on Closed.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName("frmConfig");
    setProperty("HelpContext", 11);
    setFixedSize(kClientSize.Width, kClientSize.Height);
    // The order matters: FitToFont measures the texts that BuildControls sets, and FormCreate
    // fills the controls that BuildControls made.
    BuildControls();
    FitToFont();
    FormCreate();
}

// The dialog is designed for a narrower font than some machines have: where a text needs
// more room, its control widens, the controls to its right move along, and the groups
// and the dialog grow with them.
void TfrmConfig::FitToFont() {
    // Only ever widens a control to its size hint; it never narrows it.
    const auto widen = [](QWidget& control) {
        control.resize(std::max(control.width(), control.sizeHint().width()), control.height());
    };
    // QRect::right() is left + width - 1, so adding 1 gives the first pixel past the control.
    const auto right = [](const QWidget& control) { return control.geometry().right() + 1; };
    // A group holds its controls with the margin it has on the right as designed.
    const auto hold = [&](QGroupBox& group, int margin) {
        // The group's title width is the starting minimum, so a long caption also widens the
        // group.
        int needed = GroupTitleWidth(group);
        for (const QWidget* control : group.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            needed = std::max(needed, right(*control) + margin);
        }
        group.resize(std::max(group.width(), needed), group.height());
    };

    auto& connection = *static_cast<QGroupBox*>(cbAdapter->parentWidget());
    int labels_right = 0;
    for (QLabel* label : connection.findChildren<QLabel*>()) {
        widen(*label);
        labels_right = std::max(labels_right, right(*label));
    }
    for (QComboBox* list : {cbAdapter, cbPort}) {
        // A list moves right only when the widest label reaches within 4 px of it. For example,
        // labels ending at 90 move the lists from 84 to 94.
        list->move(std::max(list->x(), labels_right + 4), list->y());
    }
    hold(connection, 12);
    // Keeps the OK button at least 9 px right of the widened connection group.
    btnOK->move(std::max(btnOK->x(), right(connection) + 9), btnOK->y());
    hold(*static_cast<QGroupBox*>(cbCorrection->parentWidget()), 4);

    for (QCheckBox* box : {CheckBoxComment1, CheckBoxComment2, CheckBoxDate, CheckBoxTime}) {
        widen(*box);
    }
    // The date and time boxes start 6 px after the wider of the two comment boxes.
    const int second_column = std::max(right(*CheckBoxComment1), right(*CheckBoxComment2)) + 6;
    for (QCheckBox* box : {CheckBoxDate, CheckBoxTime}) {
        box->move(std::max(box->x(), second_column), box->y());
    }
    hold(*static_cast<QGroupBox*>(CheckBoxDate->parentWidget()), 5);
    widen(*CheckBoxAskNeed);
    widen(*CheckBoxClockStop);
    hold(*static_cast<QGroupBox*>(CheckBoxAskNeed->parentWidget()), 2);

    // The window grows to cover every direct child plus 2 px and never falls below its designed
    // width. The height stays 273.
    int width = this->width();
    for (const QWidget* control : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        width = std::max(width, right(*control) + 2);
    }
    setFixedWidth(width);
}

void TfrmConfig::BuildControls() {
    QWidget* connection = MakeGroupBox(this, "GroupBoxConnection", "Подключение", {4, 4, 253, 77});
    MakeLabel(connection, "LabelAdapter", "Адаптер", {10, 22});
    cbAdapter = MakeDropDownList(connection, "cbAdapter", {84, 18, 157, 21});
    // The list's indices follow the order of kAdapterItems, which FormCreate and cbAdapterChange
    // rely on.
    for (const AdapterItem& item : kAdapterItems) cbAdapter->addItem(item.Caption);
    MakeLabel(connection, "LabelPort", "Номер порта", {10, 50});
    cbPort = MakeDropDownList(connection, "cbPort", {84, 46, 157, 21});

    btnOK = MakeButton(this, "btnOK", "OK", {266, 12, 87, 25});

    QWidget* correction =
        MakeGroupBox(this, "GroupBoxCorrection", "Коррекция температуры", {4, 86, 145, 49});
    cbCorrection = MakeDropDownList(correction, "cbCorrection", {10, 20, 65, 21});
    for (int item = 0; item < kCorrectionItems; ++item) {
        cbCorrection->addItem(QString::fromStdString(CorrectionItemText(item)));
    }

    QWidget* headers = MakeGroupBox(
        this, "GroupBoxHeaders", "Информация, вставляемая в заголовки отчетов", {4, 140, 349, 63});
    CheckBoxComment1 =
        MakeCheckBox(headers, "CheckBoxComment1", "Первая строка комментария", {6, 18, 172, 19});
    CheckBoxComment2 =
        MakeCheckBox(headers, "CheckBoxComment2", "Вторая строка комментария", {6, 38, 172, 19});
    CheckBoxDate = MakeCheckBox(headers, "CheckBoxDate", "Дата начала графика", {184, 18, 160, 19});
    CheckBoxTime =
        MakeCheckBox(headers, "CheckBoxTime", "Время начала графика", {184, 38, 160, 19});

    QWidget* misc = MakeGroupBox(this, "GroupBoxMisc", "Разное", {2, 208, 353, 59});
    CheckBoxAskNeed =
        MakeCheckBox(misc, "CheckBoxAskNeed",
                     "Спрашивать подтверждение начала и остановки регистрации", {4, 16, 347, 19});
    CheckBoxClockStop = MakeCheckBox(misc, "CheckBoxClockStop",
                                     "Останавливать часы при остановке процесса", {4, 36, 347, 19});

    // Only the user's choices run the handlers; the dialog's own changes of the lists
    // and boxes do not.
    connect(cbAdapter, &QComboBox::activated, this, &TfrmConfig::cbAdapterChange);
    connect(cbPort, &QComboBox::activated, this, &TfrmConfig::cbPortChange);
    connect(cbCorrection, &QComboBox::activated, this, &TfrmConfig::cbCorrectionChange);
    connect(btnOK, &QPushButton::clicked, this, &TfrmConfig::btnOKClick);

    using Setter = std::function<void(bool)>;
    // Each tuple binds a box to its ini key under "Config" and to its LoggerState flag. clicked
    // fires on user clicks but not on setChecked, so FormCreate's loading writes nothing back.
    for (auto [box, key, set] :
         {std::tuple{CheckBoxComment1, "FlagComment1ToHeader",
                     Setter([this](bool on) { state_.FlagComment1ToHeader = on; })},
          std::tuple{CheckBoxComment2, "FlagComment2ToHeader",
                     Setter([this](bool on) { state_.FlagComment2ToHeader = on; })},
          std::tuple{CheckBoxDate, "FlagDateToHeader",
                     Setter([this](bool on) { state_.FlagDateToHeader = on; })},
          std::tuple{CheckBoxTime, "FlagTimeToHeader",
                     Setter([this](bool on) { state_.FlagTimeToHeader = on; })},
          std::tuple{CheckBoxAskNeed, "FlagAskNeed",
                     Setter([this](bool on) { state_.FlagAskNeed = on; })},
          std::tuple{CheckBoxClockStop, "FlagClockStopNeed",
                     Setter([this](bool on) { state_.FlagClockStopNeed = on; })}}) {
        connect(box, &QCheckBox::clicked, this, [this, key, set](bool checked) {
            set(checked);
            // The flag is stored as "Y" or "N".
            ini_.WriteString(kConfig, key, checked ? "Y" : "N");
        });
    }
}

void TfrmConfig::FormCreate() {
    RestoreFormPosition(*this, ini_, kSection, kClientSize);

    const std::optional<int> item =
        AdapterItemOfStoredType(ReadInteger(ini_, kConfig, "PortType", 1));
    adapter_item_ = item.value_or(-1);
    // Index -1 leaves the adapter list showing no selection.
    cbAdapter->setCurrentIndex(adapter_item_);
    if (item) {
        const AdapterItem& adapter = kAdapterItems[*item];
        // Stored type 9 ("Сканта") runs as adapter type 1, the same as version 3.
        state_.PortType = adapter.RunTimeType;
        if (adapter.Ports == AdapterPorts::Usb) {
            ShowUsbPort();
        } else {
            FillPortList(PortChoices(adapter.Ports));
        }
    } else {
        cbPort->setEnabled(false);  // no adapter, no port to choose
    }

    // setChecked does not emit clicked, so none of these writes reaches the ini file.
    CheckBoxComment1->setChecked(state_.FlagComment1ToHeader);
    CheckBoxComment2->setChecked(state_.FlagComment2ToHeader);
    CheckBoxDate->setChecked(state_.FlagDateToHeader);
    CheckBoxTime->setChecked(state_.FlagTimeToHeader);
    CheckBoxAskNeed->setChecked(state_.FlagAskNeed);
    CheckBoxClockStop->setChecked(state_.FlagClockStopNeed);

    setWindowTitle(state_.ServiceMode ? "Параметры (супервизор)" : "Параметры");
    ShowCorrection();
}

void TfrmConfig::ShowCorrection() {
    // Reads and normalises the correction under the state lock. A Family41 chip gets 0 and a
    // disabled list. For other chips, an out-of-range value is reset to 0 in the shared state
    // itself.
    bool family21 = true;
    float correction = 0.0f;
    {
        auto lock = state_.Lock();
        family21 = !IsFamily41(state_.ChipType);
        float& stored = state_.CurrentDevice.Correction;
        stored = family21 ? ValidCorrection(stored) : 0.0f;
        correction = stored;
    }
    cbCorrection->setEnabled(family21);
    // For example, 0 selects item 10 and -5 selects item 0.
    cbCorrection->setCurrentIndex(CorrectionItem(correction));
}

std::vector<PortChoice> TfrmConfig::PortChoices(AdapterPorts kind) const {
    // Parallel adapters get LPT ports; serial adapters get COM ports.
    return kind == AdapterPorts::Parallel ? LptPortChoices(ports_) : ComPortChoices(ports_);
}

void TfrmConfig::FillPortList(const std::vector<PortChoice>& choices) {
    cbPort->clear();
    port_table_.clear();
    int selected = -1;
    for (const PortChoice& choice : choices) {
        // Selects the item for the current PortNumber. If that number is not offered, the first
        // choice is selected and PortNumber changes in the state only, not in the ini file.
        if (choice.Number == state_.PortNumber) selected = static_cast<int>(port_table_.size());
        port_table_.push_back(choice.Number);
        cbPort->addItem(QString::fromStdString(choice.Caption));
    }
    if (selected < 0 && !port_table_.empty()) {
        selected = 0;
        state_.PortNumber = port_table_.front();
    }
    cbPort->setCurrentIndex(selected);
    cbPort->setEnabled(!port_table_.empty());
    // Widens the drop-down list to the longest caption plus 8 px, while the closed list keeps its
    // own width.
    cbPort->view()->setMinimumWidth(cbPort->view()->sizeHintForColumn(0) + 8);
}

// USB has one fixed entry and an empty port table, so cbPortChange ignores it. PortNumber becomes
// 1.
void TfrmConfig::ShowUsbPort() {
    cbPort->clear();
    port_table_.clear();
    cbPort->addItem("USB");
    cbPort->setCurrentIndex(0);
    cbPort->setEnabled(false);
    state_.PortNumber = 1;
}

void TfrmConfig::cbAdapterChange(int item) {
    // activated passes the chosen index of a list built from kAdapterItems, so the index lies
    // within the table.
    const AdapterItem& adapter = kAdapterItems[item];
    if (adapter.Ports == AdapterPorts::Usb) {
        ShowUsbPort();
    } else {
        const std::vector<PortChoice> choices = PortChoices(adapter.Ports);
        if (choices.empty()) {
            // Without ports of its kind the adapter cannot be used: the choice is undone
            // and everything stays as it was.
            const QSignalBlocker block(cbAdapter);
            // adapter_item_ may be -1, in which case the list shows no selection again.
            cbAdapter->setCurrentIndex(adapter_item_);
            return;
        }
        FillPortList(choices);
    }
    // Reached only when the adapter can be used. The item is recorded so that a later refusal
    // returns to it. A PortNumber that FillPortList changed is not written to the ini file here.
    adapter_item_ = item;
    state_.PortType = adapter.RunTimeType;
    WriteInteger(ini_, kConfig, "PortType", adapter.StoredType);
    state_.RecheckAdapter = true;
}

void TfrmConfig::cbPortChange(int item) {
    // Rejects -1, and any index when the port table is empty, as it is for USB.
    if (item < 0 || item >= static_cast<int>(port_table_.size())) return;
    state_.PortNumber = port_table_[item];
    WriteInteger(ini_, kConfig, "PortNumber", port_table_[item]);
    state_.RecheckAdapter = true;
}

void TfrmConfig::cbCorrectionChange(int item) {
    // No selection counts as zero correction, which is also shown in the list.
    if (item < 0) {
        item = kZeroCorrectionItem;
        cbCorrection->setCurrentIndex(item);
    }
    {
        auto lock = state_.Lock();
        // Written under the same lock ShowCorrection reads with. For example, item 13 gives +1.5.
        state_.CurrentDevice.Correction = CorrectionOfItem(item);
    }
    // Nothing here writes to the logger; the flag asks for that, set after the lock is released.
    state_.WriteCorrectionRequest = true;
}

void TfrmConfig::btnOKClick() {
    close();
}

void TfrmConfig::closeEvent(QCloseEvent* event) {
    // The position is saved before Closed is emitted. Accepting the event lets the window close,
    // and WA_DeleteOnClose then deletes it.
    SaveFormPosition(*this, ini_, kSection);
    emit Closed();
    event->accept();
}

}  // namespace zmt2
