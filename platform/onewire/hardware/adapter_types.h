#pragma once
// Adapter types of the library, as the program passes them when it opens a session.
#include <cstdint>

namespace platform::onewire {

// The serial line-driver adapter; the instrument acting as an adapter runs as this type.
constexpr std::int16_t kAdapterCom = 1;
constexpr std::int16_t kAdapterLpt = 2;          // LPT adapter
constexpr std::int16_t kAdapterComVersion1 = 5;  // passive serial adapter
constexpr std::int16_t kAdapterUsb = 6;          // USB adapter

}  // namespace platform::onewire
