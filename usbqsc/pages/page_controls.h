#pragma once
// Controls of the pages, made the one way: every control with a designed ID carries the ID
// in decimal as its objectName ("1016"), and lists and buttons behave as the pages expect.
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QString>
#include <functional>
#include <initializer_list>
#include <string>

namespace usbqsc {

struct UtilityState;
struct UtilityServices;

// The objectName of the control with ID `id`.
inline QString ControlName(int id) { return QString::number(id); }

// A drop-down list; its selection changes by the user are signalled by activated().
QComboBox* MakeList(int id, QWidget* parent);
// A static text; `id` 0 for one without a designed ID.
QLabel* MakeText(const QString& text, int id, QWidget* parent);
QPushButton* MakeButton(const QString& text, int id, QWidget* parent);
QCheckBox* MakeCheck(const QString& text, int id, QWidget* parent);
QRadioButton* MakeRadio(const QString& text, int id, QWidget* parent);

// A grid of rows, each a label (with its ID, or 0) and the control it names; a row without
// a label puts its control across both columns.
struct LabelledControl {
    const char* label;
    int label_id;
    QWidget* control;
};
QGridLayout* LabelledGrid(QWidget* page, std::initializer_list<LabelledControl> rows);

// The page's "&Default", "&Set" and discard buttons (1012, 1013, 1014) in a row, each
// calling its handler when clicked.
QHBoxLayout* PageButtons(QWidget* page, const QString& discard_text,
                         const std::function<void()>& on_default,
                         const std::function<void()>& on_set,
                         const std::function<void()>& on_discard);

// Adds `text` to a sorted list at its place (letters without case, as the platform's
// sorted lists do).
void AddSorted(QComboBox* list, const QString& text);
// Items formatted from the values first..last with a printf format ("0x%02X").
void AddNumbers(QComboBox* list, int first, int last, const char* format);
// The selected item's text as the Latin-1 bytes the registry holds, cut to `max_chars`.
std::string SelectedText(const QComboBox* list, std::size_t max_chars);

// ListAdapterPorts: the port scan into `list` (sorted or appended after what it holds),
// entry 0 selected; sets PortsPresent. Without a reachable driver no port is listed.
void ListAdapterPorts(UtilityState& state, UtilityServices& services,
                      QComboBox* list, bool sorted);

}  // namespace usbqsc

namespace usbqsc {

// The activation refresh of the Advanced and Global pages: the low bytes of
// DeviceControlReg0..2 of the key at `key_path` (missing ones get 1, 133 and 36, written
// back; a failed write is shown in a message box) into DeviceControlCache. Nothing without
// an adapter port or when the key cannot be opened.
void RefreshDeviceControlCache(UtilityState& state, UtilityServices& services,
                               const std::string& key_path, QWidget* page);

}  // namespace usbqsc
