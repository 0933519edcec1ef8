/*
 * Builds the pages' controls and layouts, and fills their lists. Every Make function goes through
 * Named, so a nonzero ID becomes the objectName that findChild looks up. LabelledGrid and
 * PageButtons create their labels and buttons through those same functions. ListAdapterPorts fills
 * a list from the registry scan and sets PortsPresent. RefreshDeviceControlCache then needs
 * PortsPresent before it reads the port key into DeviceControlCache.
 */
#include "usbqsc/pages/page_controls.h"

#include <cstdio>

#include "usbqsc/pages/utility_state.h"
#include "usbqsc/pages/message_box.h"
#include "usbqsc/rules/adapter_ports.h"
#include "usbqsc/rules/registry_key.h"

namespace usbqsc {

namespace {

template <typename Control>
Control* Named(Control* control, int id) {
    // ID 0 leaves the objectName unset, so such a control cannot be found by name; id 1020 gives
    // the name "1020".
    if (id != 0) control->setObjectName(ControlName(id));
    return control;
}

}  // namespace

QComboBox* MakeList(int id, QWidget* parent) {
    auto* list = Named(new QComboBox(parent), id);
    list->setMaxVisibleItems(12);
    list->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    return list;
}

QLabel* MakeText(const QString& text, int id, QWidget* parent) {
    return Named(new QLabel(text, parent), id);
}

QPushButton* MakeButton(const QString& text, int id, QWidget* parent) {
    auto* button = Named(new QPushButton(text, parent), id);
    // With autoDefault off, a button does not become the dialog's default when it takes focus, so
    // Enter does not press it.
    button->setAutoDefault(false);
    return button;
}

QCheckBox* MakeCheck(const QString& text, int id, QWidget* parent) {
    return Named(new QCheckBox(text, parent), id);
}

QRadioButton* MakeRadio(const QString& text, int id, QWidget* parent) {
    return Named(new QRadioButton(text, parent), id);
}

QGridLayout* LabelledGrid(QWidget* page, std::initializer_list<LabelledControl> rows) {
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(10);
    int row = 0;
    for (const LabelledControl& item : rows) {
        // A label-less row spans both columns but still uses up one row index.
        if (item.label == nullptr) {
            grid->addWidget(item.control, row++, 0, 1, 2);
            continue;
        }
        // The label is parented to the page and named by its own ID like any other control.
        grid->addWidget(MakeText(item.label, item.label_id, page), row, 0);
        grid->addWidget(item.control, row++, 1);
    }
    // Only the control column stretches, so the labels keep their natural width.
    grid->setColumnStretch(1, 1);
    return grid;
}

QHBoxLayout* PageButtons(QWidget* page, const QString& discard_text,
                         const std::function<void()>& on_default,
                         const std::function<void()>& on_set,
                         const std::function<void()>& on_discard) {
    auto* row = new QHBoxLayout;
    // Pointers to the handlers are enough here because connect copies each functor into its
    // connection before this function returns.
    const std::pair<QPushButton*, const std::function<void()>*> buttons[] = {
        {MakeButton("&Default", 1012, page), &on_default},
        {MakeButton("&Set", 1013, page), &on_set},
        {MakeButton(discard_text, 1014, page), &on_discard},
    };
    for (const auto& [button, handler] : buttons) {
        // The page is the context object, so each connection ends when the page is destroyed.
        QObject::connect(button, &QPushButton::clicked, page, *handler);
        row->addWidget(button);
    }
    return row;
}

void AddSorted(QComboBox* list, const QString& text) {
    // This is a linear search for the first item greater than `text` without case. Equal texts go
    // after the existing ones. For example, "COM4" goes into "com1, COM3, COM5" just before COM5.
    int at = 0;
    while (at < list->count() && list->itemText(at).compare(text, Qt::CaseInsensitive) <= 0) ++at;
    list->insertItem(at, text);
}

void AddNumbers(QComboBox* list, int first, int last, const char* format) {
    for (int value = first; value <= last; ++value) {
        // snprintf cuts output beyond 15 characters, so the buffer holds any result; 255 with
        // "0x%02X" gives "0xFF".
        char text[16];
        std::snprintf(text, sizeof text, format, value);
        list->addItem(QString::fromLatin1(text));
    }
}

std::string SelectedText(const QComboBox* list, std::size_t max_chars) {
    // With no selection the result is empty rather than the edit text.
    if (list->currentIndex() < 0) return {};
    // substr counts bytes of the converted string and keeps the whole text when it is shorter than
    // `max_chars`.
    return list->currentText().toStdString().substr(0, max_chars);
}

void ListAdapterPorts(UtilityState& state, UtilityServices& services, QComboBox* list,
                      bool sorted) {
    // It is cleared first, so an unreachable driver or an empty scan leaves it false.
    state.PortsPresent = false;
    // Without the driver the registry is not scanned, but items already in the list stay.
    if (services.driver.Reachable()) {
        for (const std::string& name : ScanAdapterPorts(services.registry)) {
            const QString text = QString::fromStdString(name);
            if (sorted) {
                AddSorted(list, text);
            } else {
                list->addItem(text);
            }
            state.PortsPresent = true;
        }
    }
    // Entry 0 is selected even when it was there before the scan, such as a default entry added by
    // the caller.
    if (list->count() > 0) list->setCurrentIndex(0);
}

void RefreshDeviceControlCache(UtilityState& state, UtilityServices& services,
                               const std::string& key_path, QWidget* page) {
    // Without adapter ports the cache keeps whatever it last held.
    if (!state.PortsPresent) return;
    auto key = RegistryKey::Open(services.registry, key_path);
    if (!key) return;
    for (std::size_t i = 0; i < state.DeviceControlCache.size(); ++i) {
        bool write_failed = false;
        // Only the low byte of each 32-bit value is kept, by the cast.
        state.DeviceControlCache[i] = static_cast<std::uint8_t>(key->ReadWithDefault(
            kAdvancedValues[i].name, kAdvancedValues[i].fallback, &write_failed));
        // Each failed write-back shows its own box, so up to three can appear in one refresh.
        if (write_failed) ShowMessage(page, kRegistryCorrupted);
    }
}

}  // namespace usbqsc
