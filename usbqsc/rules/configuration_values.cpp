/*
 * Turns stored transfer values into list items: a size by searching the given list, a poll count 1
 * to 10 straight into items 0 to 9.
 */
#include "usbqsc/rules/configuration_values.h"

#include <algorithm>

namespace usbqsc {

int SizeIndex(std::span<const std::int32_t> sizes, std::int32_t value) {
    const auto it = std::find(sizes.begin(), sizes.end(), value);
    return it == sizes.end() ? -1 : static_cast<int>(it - sizes.begin());
}

int PollIndex(std::int32_t polls) {
    // Polls 3 gives item 2; 0 or 11 gives -1, which leaves the list without a selection.
    return polls >= 1 && polls <= kMaxPolls ? polls - 1 : -1;
}

}  // namespace usbqsc
