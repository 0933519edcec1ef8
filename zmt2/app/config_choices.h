#pragma once
// What the settings dialog offers: the adapter kinds with the adapter type used at run
// time and the value stored as PortType, and the temperature corrections of type-0
// loggers from -5.0 to +5.0 °C in steps of 0.5.
#include <array>
#include <optional>
#include <string>

namespace zmt2 {

enum class AdapterPorts { Usb, Serial, Parallel };

struct AdapterItem {
    const char* Caption;
    int RunTimeType;  // passed to the adapter library
    int StoredType;   // PortType in ZMT2.ini
    AdapterPorts Ports;
};

inline constexpr std::array<AdapterItem, 5> kAdapterItems{{
    {"Версия 4 (USB)", 6, 6, AdapterPorts::Usb},
    {"Версия 3 (COM)", 1, 1, AdapterPorts::Serial},
    {"Версия 2 (LPT)", 2, 2, AdapterPorts::Parallel},
    {"Версия 1 (COM)", 5, 5, AdapterPorts::Serial},
    {"Сканта", 1, 9, AdapterPorts::Serial},
}};

// The item of a stored PortType; nothing for a value no item stands for.
std::optional<int> AdapterItemOfStoredType(int stored_type);

inline constexpr int kCorrectionItems = 21;
inline constexpr int kZeroCorrectionItem = 10;

// "-5.0", ..., "0.0", "+0.5", ..., "+5.0".
std::string CorrectionItemText(int item);
// item × 0.5 - 5 °C.
float CorrectionOfItem(int item);
// A correction outside -5..+5 °C (or not a number) becomes 0.
float ValidCorrection(float correction);
// The item that shows a valid correction: the integer part of (correction + 5) × 2.
int CorrectionItem(float correction);

}  // namespace zmt2
