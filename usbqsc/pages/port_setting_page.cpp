/*
 * This is the Global Settings page. It shows adapter-wide settings decoded from the first port's
 * software key and the enumerator key, lets the user edit them in state_.GlobalEdited, and writes
 * them back on Set. OnInitDialog builds and fills the controls, resolves key_path_ from
 * FirstPortName, and loads. OnSetActive refreshes DeviceControlCache before reloading, because
 * OnSet builds the register values from that cache. Control handlers change only GlobalEdited;
 * GlobalStored changes on a load and on Set once the port key opens. The remapping group renames a
 * COM port through the driver and then ends the program.
 */
#include "usbqsc/pages/port_setting_page.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "usbqsc/pages/message_box.h"
#include "usbqsc/pages/page_controls.h"
#include "usbqsc/rules/adapter_ports.h"
#include "usbqsc/rules/port_rename.h"
#include "usbqsc/rules/registry_key.h"
#include "usbqsc/rules/registry_layout.h"
#include "usbqsc/rules/remap_lists.h"

namespace usbqsc {

namespace {

// Shown when a remap lacks a current or new port choice; the leading space is part of the text.
constexpr char kSelectPort[] = " Select COM Port !!!";

}  // namespace

CPortSettingPage::CPortSettingPage(UtilityState& state, UtilityServices& services,
                                   std::function<void()> end_program, QWidget* parent)
    : PropertyPage(state, services, parent),
      end_program_(std::move(end_program)),
      key_path_(kEnumeratorKey) {}

void CPortSettingPage::OnInitDialog() {
    MakeControls();
    ConnectControls();
    BuildRemapLists();
    // The low list has 256 items, so an index equals its byte value. The high list has 128 items,
    // so stored values 128 to 255 have no item (see Show).
    AddNumbers(ping_pong_low_, 0, 255, "0x%02X");
    AddNumbers(ping_pong_high_, 0, 127, "0x%02X");
    // FirstPortName is set by the dialog's start-up, before any page but Configuration can be
    // made.
    FindPortSoftwareKey(services_.registry, state_.FirstPortName, &key_path_);
    // This runs after the lists are filled, since Show selects indexes within them.
    Load(true);
}

void CPortSettingPage::MakeControls() {
    ping_pong_low_ = MakeList(1020, this);
    ping_pong_high_ = MakeList(1022, this);
    gpio_current_ = MakeList(1023, this);
    serial_current_ = MakeList(1024, this);
    // Both current lists get four items, and the stored value is used directly as the index 0 to
    // 3.
    for (QComboBox* list : {gpio_current_, serial_current_}) {
        list->addItems({"6 ma", "8 ma", "10 ma", "12 ma"});
    }
    gpio_enable_ = MakeCheck("Enable GPIO", 1033, this);
    gpio_mode_ = MakeList(1037, this);
    gpio_mode_->addItems({"INPUT", "OUTPUT"});
    current_com_ = MakeList(1044, this);
    changed_com_ = MakeList(1045, this);

    QGridLayout* settings = LabelledGrid(this, {{"Ping Pong Low", 0, ping_pong_low_},
                                                {"Ping Pong High", 0, ping_pong_high_},
                                                {"GPIO Out Current", 1085, gpio_current_},
                                                {"Serial Out Current", 1086, serial_current_},
                                                {nullptr, 0, gpio_enable_},
                                                {"GPIO-1 Mode", 1035, gpio_mode_}});

    // Discard reloads from the registry without ControlReg, dropping unsaved edits.
    QHBoxLayout* buttons = PageButtons(
        this, "D&iscard", [this] { OnDefault(); }, [this] { OnSet(); }, [this] { Load(false); });

    // MAP and Cancel are not kept in members; ConnectControls finds them by their ID names, so
    // MakeControls must run first.
    auto* remap = new QGroupBox("COM Port Remapping", this);
    auto* remap_grid = new QGridLayout(remap);
    remap_grid->addWidget(MakeText("Current COM", 1046, remap), 0, 0);
    remap_grid->addWidget(current_com_, 0, 1);
    remap_grid->addWidget(MakeButton("MAP", 1048, remap), 0, 2);
    remap_grid->addWidget(MakeText("Changed COM", 1047, remap), 1, 0);
    remap_grid->addWidget(changed_com_, 1, 1);
    remap_grid->addWidget(MakeButton("Cancel", 1049, remap), 1, 2);
    remap_grid->setColumnStretch(1, 1);

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(24, 20, 24, 16);
    page->addLayout(settings);
    page->addSpacing(6);
    page->addLayout(buttons);
    page->addStretch(1);
    page->addWidget(remap);
}

void CPortSettingPage::ConnectControls() {
    // Member pointers let one loop bind each list to its byte of GlobalEdited. The item index is
    // stored as the value, so picking "0x1F" in Ping Pong Low stores 31.
    const std::pair<QComboBox*, std::uint8_t GlobalSettings::*> bytes[] = {
        {ping_pong_low_, &GlobalSettings::ping_pong_low},
        {ping_pong_high_, &GlobalSettings::ping_pong_high},
        {gpio_current_, &GlobalSettings::gpio_current},
        {serial_current_, &GlobalSettings::serial_current},
    };
    for (const auto& [list, field] : bytes) {
        // activated fires only on a user's choice, so Show's setCurrentIndex calls never write
        // GlobalEdited.
        connect(list, &QComboBox::activated, this, [this, field](int item) {
            state_.GlobalEdited.*field = static_cast<std::uint8_t>(item);
        });
    }
    connect(gpio_mode_, &QComboBox::activated, this,
            [this](int item) { state_.GlobalEdited.gpio_mode = item; });
    connect(gpio_enable_, &QCheckBox::clicked, this, [this] {
        // The mode list is usable only while the GPIO box is checked.
        state_.GlobalEdited.gpio_enabled = gpio_enable_->isChecked() ? 1 : 0;
        gpio_mode_->setEnabled(gpio_enable_->isChecked());
    });
    connect(findChild<QPushButton*>(ControlName(1048)), &QPushButton::clicked, this,
            [this] { OnMap(); });
    connect(findChild<QPushButton*>(ControlName(1049)), &QPushButton::clicked, this, [this] {
        // Entry 0 of both lists is the default entry, which OnMap refuses.
        current_com_->setCurrentIndex(0);
        changed_com_->setCurrentIndex(0);
    });
}

void CPortSettingPage::BuildRemapLists() {
    current_com_->clear();
    changed_com_->clear();
    // The default entry takes index 0, so the scan appends after it and the loop from 1 collects
    // only scanned names.
    current_com_->addItem(kDefaultEntry);
    ListAdapterPorts(state_, services_, current_com_, false);
    std::vector<std::string> adapter_ports;
    for (int i = 1; i < current_com_->count(); ++i) {
        adapter_ports.push_back(current_com_->itemText(i).toStdString());
    }
    auto map = RegistryKey::Open(services_.registry, kSerialDeviceMap);
    // The lookup given to BuildNewNameList answers each port name from the serial device map. It
    // gives nullopt when the map key or the value is missing.
    const auto entries = BuildNewNameList(adapter_ports, [&](const std::string& name) {
        std::string data;
        if (!map || !map->QueryString(name, &data, kNameBufferSize)) {
            return std::optional<std::string>();
        }
        return std::optional<std::string>(data);
    });
    for (const std::string& entry : entries) changed_com_->addItem(QString::fromStdString(entry));
    current_com_->setCurrentIndex(0);
    changed_com_->setCurrentIndex(0);
}

void CPortSettingPage::OnSetActive() {
    // The refresh comes before Load, so the cache holds the current register bytes that OnSet
    // merges into.
    RefreshDeviceControlCache(state_, services_, key_path_, this);
    Load(true);
}

std::uint32_t CPortSettingPage::Read(RegistryKey& key, const char* name, std::uint32_t fallback) {
    bool write_failed = false;
    const std::uint32_t value = key.ReadWithDefault(name, fallback, &write_failed);
    // The value is still returned after a failed write-back.
    if (write_failed) ShowMessage(this, kRegistryCorrupted);
    return value;
}

void CPortSettingPage::Load(bool with_control_reg) {
    // Without ports the controls keep what they show.
    if (!state_.PortsPresent) return;
    auto port_key = RegistryKey::Open(services_.registry, key_path_);
    auto enumerator = RegistryKey::Open(services_.registry, kEnumeratorKey);
    // If either key is missing, nothing is decoded and both GlobalStored and GlobalEdited keep
    // their values.
    if (!port_key || !enumerator) {
        ShowMessage(this, kRegistryCorrupted);
        return;
    }
    const std::uint32_t control0 = Read(*port_key, "DeviceControlReg0", 1);
    const std::uint32_t control1 = Read(*port_key, "DeviceControlReg1", 133);
    // The result is discarded; the read matters only for its default write-back.
    if (with_control_reg) Read(*port_key, "ControlReg", 0);
    GlobalSettings& stored = state_.GlobalStored;
    // Only the low byte is kept: a stored 0x1A5 shows as 0xA5.
    stored.ping_pong_low = static_cast<std::uint8_t>(
        Read(*enumerator, "ClockStartReg", kDefaultClockStartReg) & 0xFF);
    stored.ping_pong_high = static_cast<std::uint8_t>(
        Read(*enumerator, "ClockMultiReg", kDefaultClockMultiReg) & 0xFF);
    DecodeGlobalControl(control0, control1, &stored);
    Show(stored);
    // Edited starts equal to stored, so Set without changes writes nothing.
    state_.GlobalEdited = stored;
}

void CPortSettingPage::Show(const GlobalSettings& s) {
    ping_pong_low_->setCurrentIndex(s.ping_pong_low);
    // A value over 127 selects -1, leaving the list blank.
    ping_pong_high_->setCurrentIndex(s.ping_pong_high < ping_pong_high_->count() ? s.ping_pong_high
                                                                                 : -1);
    gpio_current_->setCurrentIndex(s.gpio_current);
    serial_current_->setCurrentIndex(s.serial_current);
    const bool enabled = s.gpio_enabled != 0;
    gpio_enable_->setChecked(enabled);
    gpio_mode_->setEnabled(enabled);
    // A disabled GPIO shows INPUT whatever the stored mode, while GlobalEdited keeps the stored
    // mode.
    gpio_mode_->setCurrentIndex(enabled ? s.gpio_mode : static_cast<int>(kGpioModeInput));
}

void CPortSettingPage::OnDefault() {
    if (!state_.PortsPresent) return;
    GlobalSettings& edited = state_.GlobalEdited;
    // Defaults go into GlobalEdited only; nothing reaches the registry until Set.
    ApplyGlobalDefaults(&edited);
    gpio_enable_->setChecked(false);
    gpio_mode_->setEnabled(false);
    ping_pong_low_->setCurrentIndex(edited.ping_pong_low);
    ping_pong_high_->setCurrentIndex(edited.ping_pong_high);
    gpio_current_->setCurrentIndex(edited.gpio_current);
    serial_current_->setCurrentIndex(edited.serial_current);
}

void CPortSettingPage::OnSet() {
    const GlobalSettings edited = state_.GlobalEdited;
    // Unchanged settings return before the port check, with no message.
    if (edited == state_.GlobalStored) return;
    if (!state_.PortsPresent) {
        ShowMessage(this, kNoPorts);
        return;
    }
    bool complete = false;
    if (auto key = RegistryKey::Open(services_.registry, key_path_)) {
        const auto& cache = state_.DeviceControlCache;
        // The cache supplies the register bits this page does not edit. A failed write shows a
        // box, but `complete` still becomes true.
        if (!key->SetDword("DeviceControlReg0", EncodeGlobalControl0(cache[0], edited))) {
            ShowMessage(this, kRegistryCorrupted);
        }
        if (!key->SetDword("DeviceControlReg1", EncodeGlobalControl1(cache[1], edited))) {
            ShowMessage(this, kRegistryCorrupted);
        }
        // Stored is taken once the port key opens, so a repeated Set with the same values returns
        // early.
        state_.GlobalStored = edited;
        complete = true;
    }
    if (auto key = RegistryKey::Open(services_.registry, kEnumeratorKey)) {
        if (!key->SetDword("ClockStartReg", edited.ping_pong_low)) ShowMessage(this, kRegistryCorrupted);
        if (!key->SetDword("ClockMultiReg", edited.ping_pong_high)) ShowMessage(this, kRegistryCorrupted);
    } else {
        // A missing enumerator key ends with the corrupted-registry message, even when the port
        // key writes succeeded.
        complete = false;
    }
    ShowMessage(this, complete ? "USB Serial Port Settings are Saved" : kRegistryCorrupted);
}

void CPortSettingPage::OnMap() {
    if (current_com_->currentIndex() < 0 || changed_com_->currentIndex() < 0) {
        ShowMessage(this, kSelectPort);
        return;
    }
    const std::string current = current_com_->currentText().toStdString();
    // Changed-list entries are compared by the name NameOfEntry takes from their text.
    const std::string new_name = NameOfEntry(changed_com_->currentText().toStdString());
    if (current == kDefaultEntry || new_name == kDefaultEntry) {
        ShowMessage(this, kSelectPort);
        return;
    }
    if (current == new_name) {
        ShowMessage(this, " Current and New Port Names are Same !!!");
        return;
    }
    // The instance path is found before the rename, while PORTNAME still equals `current`.
    const std::string instance = InstancePathOfKey(FindPortInstanceKey(services_.registry, current));
    switch (RenameComPort(services_.driver.Comm(), services_.registry, current, new_name)) {
        case RenameOutcome::Renamed:
            // The device restarts only after a successful rename.
            RestartAdapterDevice(services_.driver.Setup(), instance);
            break;
        case RenameOutcome::NotOpened:
            ShowMessage(this, QString("The %1 is Already Opened or Unassigned, Check the Port !!!")
                                  .arg(QString::fromStdString(current)));
            break;
        case RenameOutcome::Refused:
            ShowMessage(this, "COM port Name Change Failed !!!");
            break;
    }
    // Every outcome of a rename attempt, failures included, ends the program here.
    if (end_program_) end_program_();
}

}  // namespace usbqsc
