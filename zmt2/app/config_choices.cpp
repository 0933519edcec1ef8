/*
 * Converts between correction list items and degrees, and maps a stored PortType to its adapter
 * item.
 */
#include "zmt2/app/config_choices.h"

#include <cstdlib>

namespace zmt2 {

std::optional<int> AdapterItemOfStoredType(int stored_type) {
    for (int item = 0; item < static_cast<int>(kAdapterItems.size()); ++item) {
        // The first match wins. Stored types are distinct even where two items share run-time type
        // 1.
        if (kAdapterItems[item].StoredType == stored_type) return item;
    }
    return std::nullopt;
}

std::string CorrectionItemText(int item) {
    // Works in tenths of a degree. Item 3 gives -35, shown as "-3.5"; item 10 gives "0.0"; item 11
    // gives "+0.5".
    const int tenths = item * 5 - 50;
    const std::string sign = tenths > 0 ? "+" : tenths < 0 ? "-" : "";
    return sign + std::to_string(std::abs(tenths) / 10) + "." +
           std::to_string(std::abs(tenths) % 10);
}

float CorrectionOfItem(int item) {
    return static_cast<float>(item) * 0.5f - 5.0f;
}

float ValidCorrection(float correction) {
    return correction >= -5.0f && correction <= 5.0f ? correction : 0.0f;
}

int CorrectionItem(float correction) {
    // Truncates toward zero. For example, 1.3 gives 6.3 × 2 = 12.6, which becomes item 12 (+1.0).
    // A valid correction gives an item from 0 to 20.
    return static_cast<int>((correction + 5.0f) * 2.0f);
}

}  // namespace zmt2
