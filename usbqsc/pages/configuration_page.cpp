/*
 * Reads and writes four USB transfer values, the packet sizes and poll counts, in the software key
 * of the port chosen in the port list. It also records that port's name in
 * state_.SelectedPortName, where the loopback tests take it. OnSelectPort records the name and
 * calls ShowValues, which finds the port's key, reads the values into values_ and selects them in
 * the lists. The lists' handlers change only values_, and OnSet writes values_ back. Registry
 * failures go to the status label rather than to a message box.
 */
#include "usbqsc/pages/configuration_page.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "usbqsc/pages/message_box.h"
#include "usbqsc/pages/page_controls.h"
#include "usbqsc/rules/adapter_ports.h"
#include "usbqsc/rules/registry_key.h"
#include "usbqsc/rules/registry_layout.h"

namespace usbqsc {

namespace {

constexpr char kStatusPolls[] = "RegUsbStatusMaxPolls";
constexpr char kReadPolls[] = "RegUsbReadMaxPolls";
constexpr char kTxSize[] = "RegUsbTxPktSize";
constexpr char kRxSize[] = "RegUsbRxPktSize";

// Items are the sizes as text; the handlers parse that text back, so a value does not depend on
// its position in the list.
void AddSizes(QComboBox* list, std::span<const std::int32_t> sizes) {
    for (std::int32_t size : sizes) list->addItem(QString::number(size));
}

}  // namespace

// key_path_ holds the enumerator key until ShowValues finds the selected port's key.
CConfiguration::CConfiguration(UtilityState& state, UtilityServices& services, QWidget* parent)
    : PropertyPage(state, services, parent), key_path_(kEnumeratorKey) {}

void CConfiguration::OnInitDialog() {
    ports_ = MakeList(1015, this);
    tx_size_ = MakeList(1016, this);
    rx_size_ = MakeList(1017, this);
    read_polls_ = MakeList(1010, this);
    status_polls_ = MakeList(1009, this);
    AddSizes(tx_size_, kTxPacketSizes);
    AddSizes(rx_size_, kRxPacketSizes);
    // Poll lists run from 1 to kMaxPolls; PollIndex turns a stored count into its position.
    AddNumbers(read_polls_, 1, kMaxPolls, "%d");
    AddNumbers(status_polls_, 1, kMaxPolls, "%d");
    status_ = MakeText(QString(), 1011, this);
    status_->setWordWrap(true);
    status_->setAlignment(Qt::AlignCenter);
    // Two lines are reserved so that a status text appearing later doesn't shift the layout.
    status_->setMinimumHeight(status_->fontMetrics().lineSpacing() * 2);

    QGridLayout* grid = LabelledGrid(this, {{"Serial Port", 0, ports_},
                                            {"Max Tx Pkt Size", 0, tx_size_},
                                            {"Maximum Rx Packet Size", 0, rx_size_},
                                            {"Max Read Polls", 0, read_polls_},
                                            {"Maximum Status Polls", 0, status_polls_}});

    QHBoxLayout* buttons = PageButtons(
        this, "&Discard", [this] { OnDefault(); }, [this] { OnSet(); }, [this] { OnDiscard(); });

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(24, 20, 24, 16);
    page->addLayout(grid);
    page->addSpacing(12);
    page->addWidget(status_);
    page->addStretch(1);
    page->addLayout(buttons);

    connect(ports_, &QComboBox::activated, this, [this] { OnSelectPort(); });
    const std::pair<QComboBox*, std::int32_t TransferValues::*> fields[] = {
        {tx_size_, &TransferValues::tx_packet_size},
        {rx_size_, &TransferValues::rx_packet_size},
        {read_polls_, &TransferValues::read_polls},
        {status_polls_, &TransferValues::status_polls},
    };
    // The item text becomes the value in values_, which holds until Set writes it or the next
    // ShowValues overwrites it.
    for (const auto& [list, field] : fields) {
        connect(list, &QComboBox::activated, this,
                [this, list, field] { values_.*field = list->currentText().toInt(); });
    }
}

void CConfiguration::ListPorts() {
    ListAdapterPorts(state_, services_, ports_, true);
    if (!state_.PortsPresent) status_->setText(kNoPorts);
}

void CConfiguration::OnSelectPort() {
    state_.SelectedPortName = SelectedText(ports_, 9);
    ShowValues();
}

// When the key won't open, sets registry_error_ and returns -1, which ShowValues checks only after
// all four reads. A missing value reads as `missing`, and a failed write of that default is
// reported but the value is still returned.
std::int32_t CConfiguration::ReadValue(const char* name, std::int32_t missing) {
    auto key = RegistryKey::Open(services_.registry, key_path_);
    if (!key) {
        registry_error_ = true;
        return -1;
    }
    bool write_failed = false;
    const auto value = static_cast<std::int32_t>(
        key->ReadWithDefault(name, static_cast<std::uint32_t>(missing), &write_failed));
    if (write_failed) status_->setText(kRegistryCorrupted);
    return value;
}

// Each write opens the key on its own, and a failure doesn't stop the writes after it.
void CConfiguration::WriteValue(const char* name, std::int32_t value) {
    auto key = RegistryKey::Open(services_.registry, key_path_);
    if (!key || !key->SetDword(name, static_cast<std::uint32_t>(value))) {
        status_->setText(kRegistryCorrupted);
    }
}

void CConfiguration::ShowValues() {
    // Without an adapter port there is no port key to read (nor to write defaults into).
    if (state_.PortsPresent) {
        // The key is looked up on every show, so it follows a changed port selection.
        FindPortSoftwareKey(services_.registry, state_.SelectedPortName, &key_path_);
        values_.tx_packet_size = ReadValue(kTxSize, kMissingTransferValues.tx_packet_size);
        values_.rx_packet_size = ReadValue(kRxSize, kMissingTransferValues.rx_packet_size);
        values_.read_polls = ReadValue(kReadPolls, kMissingTransferValues.read_polls);
        values_.status_polls = ReadValue(kStatusPolls, kMissingTransferValues.status_polls);
        // If any of the four reads could not open the key, all four values become the defaults,
        // and the flag is cleared for the next show.
        if (registry_error_) {
            values_ = kDefaultTransferValues;
            registry_error_ = false;
            status_->setText(kRegistryCorrupted);
        }
    }
    // Without ports, values_ is left as it was and every list is blanked.
    const bool shown = state_.PortsPresent;
    tx_size_->setCurrentIndex(shown ? SizeIndex(kTxPacketSizes, values_.tx_packet_size) : -1);
    rx_size_->setCurrentIndex(shown ? SizeIndex(kRxPacketSizes, values_.rx_packet_size) : -1);
    read_polls_->setCurrentIndex(shown ? PollIndex(values_.read_polls) : -1);
    status_polls_->setCurrentIndex(shown ? PollIndex(values_.status_polls) : -1);
}

bool CConfiguration::CheckPorts() {
    if (!state_.PortsPresent) status_->setText(kNoPorts);
    return state_.PortsPresent;
}

// Unlike an edit, the defaults are written straight away and then read back, so the lists show
// what the key now holds.
void CConfiguration::OnDefault() {
    if (!CheckPorts()) return;
    values_ = kDefaultTransferValues;
    OnSet();
    ShowValues();
}

// values_ is written as it stands, whether or not anything changed.
void CConfiguration::OnSet() {
    if (!CheckPorts()) return;
    WriteValue(kStatusPolls, values_.status_polls);
    WriteValue(kReadPolls, values_.read_polls);
    WriteValue(kTxSize, values_.tx_packet_size);
    WriteValue(kRxSize, values_.rx_packet_size);
    ShowMessage(this, "UBS Serial Port Settings are Saved");
}

void CConfiguration::OnDiscard() {
    // Showing reads the four values afresh.
    if (CheckPorts()) ShowValues();
}

}  // namespace usbqsc
