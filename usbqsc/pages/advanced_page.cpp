/*
 * Shows and edits the advanced chip settings of one adapter port, which are kept in that port's
 * registry key. Load reads the key into state_.AdvancedStored through DecodeAdvanced, shows it,
 * and copies it to the edited copy. The control handlers change only state_.AdvancedEdited. OnSet
 * writes the edited copy through EncodeAdvanced, together with the low bytes cached in
 * state_.DeviceControlCache, and then makes it the stored copy. key_path_ starts as the enumerator
 * key, is replaced by the selected port's key on each look-up load, and is opened afresh for every
 * read and write here. OnInitDialog must build and fill the controls before the first Load.
 */
#include "usbqsc/pages/advanced_page.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "usbqsc/pages/message_box.h"
#include "usbqsc/pages/page_controls.h"
#include "usbqsc/rules/adapter_ports.h"
#include "usbqsc/rules/registry_key.h"
#include "usbqsc/rules/registry_layout.h"

namespace usbqsc {

namespace {

// Value names of the two flags that Load reads one by one through ReadFlag, apart from the
// kAdvancedValues table.
constexpr char kHwFlow[] = "RegEnableHwFlowControl";
constexpr char kHighBaud[] = "MaskBaudsLowToHigh";

// The wake-up flags in the order of the page's five boxes.
constexpr std::int32_t AdvancedSettings::*kWakeFlags[] = {
    &AdvancedSettings::wake_cts, &AdvancedSettings::wake_dcd, &AdvancedSettings::wake_ring,
    &AdvancedSettings::wake_dsr, &AdvancedSettings::wake_rxd};

}  // namespace

// key_path_ holds the enumerator key until the first look-up load finds the selected port's key.
CAdvancedPage::CAdvancedPage(UtilityState& state, UtilityServices& services, QWidget* parent)
    : PropertyPage(state, services, parent), key_path_(kEnumeratorKey) {}

void CAdvancedPage::OnInitDialog() {
    MakeControls();
    ListAdapterPorts(state_, services_, ports_, true);
    AddNumbers(rx_sampling_, 0, 15, "0x%0X");
    AddNumbers(gap_, 0, 255, "0x%02X");
    AddNumbers(threshold_, 0, 511, "0x%03X");
    // Show and the handlers treat a list's index as the divisor byte itself, so the heading at
    // index 0 stands for a byte of 0 (no divisor), and a byte of 18 is shown at index 18.
    dll_->addItem("DLL");
    AddNumbers(dll_, 1, 255, "0x%02X");
    dlm_->addItem("DLM");
    AddNumbers(dlm_, 1, 255, "0x%02X");
    dtr_->addItems({"DTR High = Rx", "DTR Low  = Rx"});
    clock_->addItems({"1.8432 MHz", "30        MHz", "96        MHz", "120      MHz", "PLL OutPut",
                      "External Clock"});
    // These are the choices left on screen when Load returns early for lack of ports; DTR starts
    // on its second item, "DTR Low = Rx".
    for (QComboBox* list : {gap_, rx_sampling_, threshold_, dll_, dlm_, clock_}) {
        list->setCurrentIndex(0);
    }
    dtr_->setCurrentIndex(1);
    // Handlers are connected before the first Load, and Load changes controls only through calls
    // that don't fire them.
    ConnectControls();
    Load(true);
}

void CAdvancedPage::MakeControls() {
    ports_ = MakeList(1046, this);
    auto* mode_box = new QGroupBox("Mode", this);
    modes_ = new QButtonGroup(this);
    // The button ids are the line mode values themselves, so idClicked and ShowLineMode work in
    // modes without any mapping.
    modes_->addButton(MakeRadio("RS232", 1052, mode_box), kLineRs232);
    modes_->addButton(MakeRadio("RS485/RS422", 1053, mode_box), kLineRs485);
    modes_->addButton(MakeRadio("IrDA", 1051, mode_box), kLineIrda);
    dtr_ = MakeList(1069, mode_box);
    auto* mode_grid = new QGridLayout(mode_box);
    mode_grid->setVerticalSpacing(4);
    mode_grid->addWidget(modes_->button(kLineRs232), 0, 0);
    mode_grid->addWidget(modes_->button(kLineRs485), 1, 0);
    mode_grid->addWidget(dtr_, 1, 1);
    mode_grid->addWidget(modes_->button(kLineIrda), 2, 0);

    rts_inactive_ = MakeCheck("RTS Inactive", 1018, this);
    tx_shutdown_ = MakeCheck("Tx Shutdown", 1019, this);
    rx_disable_ = MakeCheck("Rx-Disable", 1025, this);
    rx_sampling_ = MakeList(1055, this);
    gap_ = MakeList(1057, this);
    hw_flow_ = MakeCheck("    Enable Automatic H/W Flow Control", 1040, this);
    high_baud_ = MakeCheck("    Enable High Baud", 1061, this);
    clock_ = MakeList(1042, this);
    divisor_enable_ = MakeCheck("DLL/DLM Enable", 1058, this);
    dll_ = MakeList(1059, this);
    dlm_ = MakeList(1060, this);
    threshold_enable_ = MakeCheck("    Enable Threshold", 1048, this);
    threshold_ = MakeList(1063, this);

    auto* wake_box = new QGroupBox(this);
    wakeup_ = MakeCheck("Enable Remote WakeUp", 1027, wake_box);
    const std::pair<const char*, int> wakes[] = {{"Wake On CTS", 1028}, {"Wake On DCD", 1031},
                                                 {"Wake On RING", 1029}, {"Wake On DSR", 1032},
                                                 {"Wake On RxD", 1030}};
    auto* wake_grid = new QGridLayout(wake_box);
    wake_grid->setVerticalSpacing(4);
    wake_grid->addWidget(wakeup_, 0, 0, 1, 3);
    // The wake boxes go three to a row below the master box; for example i = 4 (RxD) lands on row
    // 1 + 4/3 = 2, column 4%3 = 1.
    for (std::size_t i = 0; i < wake_.size(); ++i) {
        wake_[i] = MakeCheck(wakes[i].first, wakes[i].second, wake_box);
        wake_grid->addWidget(wake_[i], 1 + static_cast<int>(i) / 3, static_cast<int>(i) % 3);
    }

    auto* top = new QHBoxLayout;
    top->addWidget(MakeText("Serial Port", 1047, this));
    top->addWidget(ports_, 1);

    auto* lines = new QVBoxLayout;
    lines->addWidget(rts_inactive_);
    lines->addWidget(tx_shutdown_);
    lines->addWidget(rx_disable_);
    lines->addStretch(1);
    auto* upper = new QHBoxLayout;
    upper->addWidget(mode_box, 1);
    upper->addLayout(lines);

    auto* values = new QGridLayout;
    values->setHorizontalSpacing(10);
    values->setVerticalSpacing(6);
    values->addWidget(MakeText("Rx Sampling", 1054, this), 0, 0);
    values->addWidget(rx_sampling_, 0, 1);
    values->addWidget(MakeText("InterCharacter Gap", 1056, this), 0, 2);
    values->addWidget(gap_, 0, 3);
    values->addWidget(MakeText("Clock Selection (SP)", 0, this), 1, 0);
    values->addWidget(clock_, 1, 1, 1, 3);
    values->addWidget(divisor_enable_, 2, 0);
    values->addWidget(dll_, 2, 1);
    values->addWidget(dlm_, 2, 2, 1, 2);
    values->addWidget(threshold_enable_, 3, 0);
    values->addWidget(threshold_, 3, 1);
    values->setColumnStretch(1, 1);
    values->setColumnStretch(3, 1);

    // Discard reloads without looking the port up again, so it rereads the key of the last
    // look-up.
    QHBoxLayout* buttons = PageButtons(
        this, "D&iscard", [this] { OnDefault(); }, [this] { OnSet(); }, [this] { Load(false); });

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(14, 10, 14, 10);
    page->setSpacing(6);
    page->addLayout(top);
    page->addLayout(upper);
    page->addLayout(values);
    page->addWidget(hw_flow_);
    page->addWidget(high_baud_);
    page->addWidget(wake_box);
    page->addStretch(1);
    page->addLayout(buttons);
}

void CAdvancedPage::ConnectControls() {
    // Choosing a port reloads with a look-up, which replaces any unsaved edits.
    connect(ports_, &QComboBox::activated, this, [this] { Load(true); });
    const std::pair<QCheckBox*, std::int32_t AdvancedSettings::*> flags[] = {
        {rts_inactive_, &AdvancedSettings::rts_inactive},
        {tx_shutdown_, &AdvancedSettings::tx_shutdown},
        {rx_disable_, &AdvancedSettings::rx_disable},
        {hw_flow_, &AdvancedSettings::hw_flow_control},
        {wake_[0], kWakeFlags[0]}, {wake_[1], kWakeFlags[1]}, {wake_[2], kWakeFlags[2]},
        {wake_[3], kWakeFlags[3]}, {wake_[4], kWakeFlags[4]},
    };
    // Every handler hangs on clicked or activated, which Qt emits for user action but not for
    // setChecked or setCurrentIndex, so Show can set the controls without touching the edited
    // copy.
    for (const auto& [box, field] : flags) {
        connect(box, &QCheckBox::clicked, this,
                [this, box, field] { Edited().*field = box->isChecked() ? 1 : 0; });
    }
    // The master box also enables the five wake boxes; their checks are kept here, while
    // ShowWakeup clears them whenever wake-up is off.
    connect(wakeup_, &QCheckBox::clicked, this, [this] {
        Edited().remote_wakeup = wakeup_->isChecked() ? 1 : 0;
        for (QCheckBox* box : wake_) box->setEnabled(wakeup_->isChecked());
    });
    connect(modes_, &QButtonGroup::idClicked, this, [this](int mode) { OnLineMode(mode); });
    // Item 0 is "DTR High = Rx", item 1 "DTR Low = Rx".
    connect(dtr_, &QComboBox::activated, this, [this](int item) {
        Edited().rs485_value = item == 0 ? kRs485DtrHigh : kRs485DtrLow;
    });
    connect(high_baud_, &QCheckBox::clicked, this, [this] { OnHighBaud(); });
    // Switching either way puts both lists back on the heading and zeroes both bytes, so a freshly
    // enabled divisor starts at 0/0, which Show would display as disabled.
    connect(divisor_enable_, &QCheckBox::clicked, this, [this] {
        for (QComboBox* list : {dll_, dlm_}) {
            list->setEnabled(divisor_enable_->isChecked());
            list->setCurrentIndex(0);
        }
        Edited().divisor_low = Edited().divisor_high = 0;
    });
    const std::pair<QComboBox*, std::uint8_t AdvancedSettings::*> lists[] = {
        {dll_, &AdvancedSettings::divisor_low},     {dlm_, &AdvancedSettings::divisor_high},
        {gap_, &AdvancedSettings::inter_char_gap},  {rx_sampling_, &AdvancedSettings::rx_sampling},
        {clock_, &AdvancedSettings::clock_select},
    };
    // The chosen index is stored as the byte; for example picking "96 MHz", the third clock item,
    // stores 2.
    for (const auto& [list, field] : lists) {
        connect(list, &QComboBox::activated, this,
                [this, field](int item) { Edited().*field = static_cast<std::uint8_t>(item); });
    }
    // Only the kThresholdEnable bit changes; the index bits in threshold stay as they are.
    connect(threshold_enable_, &QCheckBox::clicked, this, [this] {
        const bool on = threshold_enable_->isChecked();
        threshold_->setEnabled(on);
        Edited().threshold = on ? Edited().threshold | kThresholdEnable
                                : Edited().threshold & ~kThresholdEnable;
    });
    // The value is rebuilt from the index plus the enable bit as the box stands; for example index
    // 300 with the box checked gives 300 | kThresholdEnable.
    connect(threshold_, &QComboBox::activated, this, [this](int item) {
        Edited().threshold = static_cast<std::uint32_t>(item) |
                             (threshold_enable_->isChecked() ? kThresholdEnable : 0);
    });
}

// The device control cache is refreshed from the current key on every switch to this page, before
// the reload.
void CAdvancedPage::OnSetActive() {
    RefreshDeviceControlCache(state_, services_, key_path_, this);
    Load(true);
}

// Returns 0 when the key won't open (after trying to write 0 there, which reports its own
// failure), kFlagUnread when the value is missing, and otherwise 1 for any nonzero value.
std::int32_t CAdvancedPage::ReadFlag(const char* name) {
    auto key = RegistryKey::Open(services_.registry, key_path_);
    if (!key) {
        Write(name, 0);
        return 0;
    }
    std::uint32_t value = 0;
    if (!key->QueryDword(name, &value)) return kFlagUnread;
    return value != 0 ? 1 : 0;
}

void CAdvancedPage::Load(bool look_up) {
    // Without ports nothing is read, and the controls keep the choices OnInitDialog made.
    if (!state_.PortsPresent) return;
    if (look_up) {
        // With look_up false (Discard), key_path_ is kept from the last look-up.
        port_name_ = SelectedText(ports_, 9);
        FindPortSoftwareKey(services_.registry, port_name_, &key_path_);
    }
    AdvancedSettings& stored = state_.AdvancedStored;
    // Each ReadFlag opens the key on its own, so both flags are read before the key is opened
    // here.
    stored.hw_flow_control = ReadFlag(kHwFlow);
    stored.high_baud = ReadFlag(kHighBaud);
    auto key = RegistryKey::Open(services_.registry, key_path_);
    if (!key) {
        ShowMessage(this, kRegistryCorrupted);
        return;
    }
    AdvancedValues values{};
    // A value missing from the key is read as its fallback; a failed write of that fallback is
    // reported for each value, but reading goes on.
    for (std::size_t i = 0; i < values.size(); ++i) {
        bool write_failed = false;
        values[i] = key->ReadWithDefault(kAdvancedValues[i].name, kAdvancedValues[i].fallback,
                                         &write_failed);
        if (write_failed) ShowMessage(this, kRegistryCorrupted);
    }
    // The low byte of each of the first cache-size values is kept for EncodeAdvanced in OnSet; for
    // example 0x1234 is cached as 0x34.
    for (std::size_t i = 0; i < state_.DeviceControlCache.size(); ++i) {
        state_.DeviceControlCache[i] = static_cast<std::uint8_t>(values[i] & 0xFF);
    }
    DecodeAdvanced(values, &stored);
    Show(stored);
    // The edited copy equals the stored one, so OnSet sees no change until a control is used.
    Edited() = stored;
}

void CAdvancedPage::ShowLineMode(std::uint8_t mode) {
    // An exclusive group won't let its checked button be unchecked directly; turning exclusivity
    // off lets each radio be set, and lets none stay checked for an unknown mode.
    modes_->setExclusive(false);
    for (QAbstractButton* radio : modes_->buttons()) radio->setChecked(modes_->id(radio) == mode);
    modes_->setExclusive(true);
    // DTR applies only to RS485, hardware flow control only to RS232, and high baud to every mode
    // but IrDA.
    dtr_->setEnabled(mode == kLineRs485);
    hw_flow_->setEnabled(mode == kLineRs232);
    high_baud_->setEnabled(mode != kLineIrda);
}

void CAdvancedPage::ShowWakeup(const AdvancedSettings& s) {
    const bool on = s.remote_wakeup != 0;
    wakeup_->setChecked(on);
    for (std::size_t i = 0; i < wake_.size(); ++i) {
        wake_[i]->setEnabled(on);
        // A wake box is shown unchecked while remote wake-up is off, even when its own flag is
        // set.
        wake_[i]->setChecked(on && s.*kWakeFlags[i] != 0);
    }
}

void CAdvancedPage::Show(const AdvancedSettings& s) {
    ShowLineMode(s.line_mode);
    // The DTR list moves only for RS485 with one of the two known values; otherwise it keeps its
    // last item.
    if (s.line_mode == kLineRs485) {
        if (s.rs485_value == kRs485DtrHigh) dtr_->setCurrentIndex(0);
        if (s.rs485_value == kRs485DtrLow) dtr_->setCurrentIndex(1);
    }
    // The test is against 1, so kFlagUnread shows unchecked, like 0.
    hw_flow_->setChecked(s.hw_flow_control == 1);
    high_baud_->setChecked(s.high_baud == 1);
    // The divisor counts as on when either byte is nonzero; 0/0 shows both lists disabled on their
    // headings.
    const bool divisor = s.divisor_low != 0 || s.divisor_high != 0;
    divisor_enable_->setChecked(divisor);
    dll_->setEnabled(divisor);
    dlm_->setEnabled(divisor);
    dll_->setCurrentIndex(divisor ? s.divisor_low : 0);
    dlm_->setCurrentIndex(divisor ? s.divisor_high : 0);
    // An index past the list leaves it blank; for example clock_select 6 against the six clock
    // items gives -1.
    clock_->setCurrentIndex(s.clock_select < clock_->count() ? s.clock_select : -1);
    rx_sampling_->setCurrentIndex(s.rx_sampling < rx_sampling_->count() ? s.rx_sampling : -1);
    gap_->setCurrentIndex(s.inter_char_gap);
    // The enable box follows the top bit of threshold_high, which OnSet derives from threshold;
    // the list index is threshold with the enable bit masked off.
    const bool threshold_on = (s.threshold_high & 0x80) != 0;
    threshold_enable_->setChecked(threshold_on);
    threshold_->setEnabled(threshold_on);
    threshold_->setCurrentIndex(static_cast<int>(s.threshold & ~kThresholdEnable));
    rts_inactive_->setChecked(s.rts_inactive != 0);
    tx_shutdown_->setChecked(s.tx_shutdown != 0);
    rx_disable_->setChecked(s.rx_disable != 0);
    ShowWakeup(s);
}

// A mode change clears hardware flow control and high baud, both on screen and in the edited copy,
// because each mode enables a different set of them.
void CAdvancedPage::OnLineMode(int mode) {
    AdvancedSettings& edited = Edited();
    edited.line_mode = static_cast<std::uint8_t>(mode);
    // For RS485 the DTR value is taken from the list as it stands on screen.
    if (mode == kLineRs485) edited.rs485_value = dtr_->currentIndex() == 0 ? kRs485DtrHigh : kRs485DtrLow;
    ShowLineMode(edited.line_mode);
    hw_flow_->setChecked(false);
    high_baud_->setChecked(false);
    edited.hw_flow_control = 0;
    edited.high_baud = 0;
}

// Hardware flow control follows high baud only while its box is enabled, that is in RS232; in
// RS485, checking high baud leaves hw_flow_control at 0.
void CAdvancedPage::OnHighBaud() {
    Edited().high_baud = high_baud_->isChecked() ? 1 : 0;
    hw_flow_->setChecked(hw_flow_->isEnabled() && high_baud_->isChecked());
    Edited().hw_flow_control = hw_flow_->isChecked() ? 1 : 0;
}

// Defaults go only into the edited copy and the controls; nothing reaches the registry until Set.
void CAdvancedPage::OnDefault() {
    if (!state_.PortsPresent) return;
    ApplyAdvancedDefaults(&Edited());
    Show(Edited());
}

void CAdvancedPage::Write(const char* name, std::uint32_t value) {
    auto key = RegistryKey::Open(services_.registry, key_path_);
    if (!key || !key->SetDword(name, value)) ShowMessage(this, kRegistryCorrupted);
}

void CAdvancedPage::OnSet() {
    AdvancedSettings& edited = Edited();
    // With nothing changed, Set returns silently, before any port or key check.
    if (edited == state_.AdvancedStored) return;
    if (!state_.PortsPresent) {
        ShowMessage(this, kNoPorts);
        return;
    }
    // The key is opened here only as a check; each Write opens it again.
    if (!RegistryKey::Open(services_.registry, key_path_)) {
        ShowMessage(this, kRegistryCorrupted);
        return;
    }
    // The threshold is split into two bytes; for example 0x1F4 gives a low byte of 0xF4 and a high
    // byte of 0x01.
    edited.threshold_low = static_cast<std::uint8_t>(edited.threshold & 0xFF);
    edited.threshold_high = static_cast<std::uint8_t>((edited.threshold >> 8) & 0xFF);
    // EncodeAdvanced combines the cached device control bytes with the edited settings into named
    // writes.
    for (const AdvancedWrite& write : EncodeAdvanced(state_.DeviceControlCache, edited)) {
        Write(write.name, write.value);
    }
    // The stored copy now equals the edited one, so a second Set with no edits returns early.
    state_.AdvancedStored = edited;
    ShowMessage(this, "USB Serial Port Settings are Saved");
}

}  // namespace usbqsc
