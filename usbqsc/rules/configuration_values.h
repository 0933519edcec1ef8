#pragma once
// The USB transfer values of the Configuration page: the items of its lists and which item
// shows a stored value.
#include <array>
#include <cstdint>
#include <span>

namespace usbqsc {

// The items of "Max Tx Pkt Size"; "Maximum Rx Packet Size" offers the same without 32.
inline constexpr std::array<std::int32_t, 19> kTxPacketSizes = {
    32,   64,   128,  256,  512,   1024,  1536,  2048,   2560,  3072,
    3584, 4096, 8192, 16384, 32768, 65536, 131072, 262144, 524288};
inline constexpr std::span<const std::int32_t> kRxPacketSizes{kTxPacketSizes.data() + 1,
                                                              kTxPacketSizes.size() - 1};
inline constexpr std::int32_t kMaxPolls = 10;  // "Max Read Polls", "Maximum Status Polls": 1..10

struct TransferValues {
    std::int32_t status_polls = 0;
    std::int32_t read_polls = 0;
    std::int32_t tx_packet_size = 0;
    std::int32_t rx_packet_size = 0;
};

// What a missing value is replaced by (and written back).
inline constexpr TransferValues kMissingTransferValues = {1, 1, 4096, 4096};
// What "&Default" writes, and what the page shows when the key cannot be opened: the
// driver's own defaults.
inline constexpr TransferValues kDefaultTransferValues = {1, 10, 512, 1024};

// The item showing `value` in a list of sizes, or -1 (no selection) when it is not there.
int SizeIndex(std::span<const std::int32_t> sizes, std::int32_t value);
// The item showing a poll count, or -1 outside 1..10.
int PollIndex(std::int32_t polls);

}  // namespace usbqsc
