/*
 * Drives one DeviceModel directly, with no line in between. Every Transaction resets and selects
 * the model, then touches each frame byte and keeps what a wired-AND line would show. The memory
 * calls build their frames with the master helpers and run them through Transaction. Their answers
 * are checked here, so CRC and confirmation checks stay on the master's side.
 */
#include "logger_master.h"

namespace platform::onewire::models::test {

Bytes Master::Transaction(const Bytes& frame) {
    device_.OnReset();
    device_.OnSelected();
    Bytes line;
    // A 0 from either side pulls the line low. Sending 0xFF reads the device's byte, and sending
    // 0x00 always shows 0x00.
    for (std::uint8_t out : frame) line.push_back(out & device_.TouchByte(out));
    return line;
}

std::optional<Bytes> Master::ReadPages(int first, int count) {
    Bytes frame = master::ReadMemoryFrame(Family41(), first, password);
    // Only the first page's CRC is seeded from the frame's header; every later page's check starts
    // from 0.
    const std::uint16_t first_crc = master::FirstPageCrc(frame);
    const std::size_t data_start = frame.size();
    frame.resize(data_start + static_cast<std::size_t>(count) * master::kPageWithCrc, 0xFF);
    const Bytes line = Transaction(frame);

    Bytes pages;
    for (int page = 0; page < count; ++page) {
        const auto checked = master::CheckedPage(
            std::span(line).subspan(
                data_start + static_cast<std::size_t>(page) * master::kPageWithCrc,
                master::kPageWithCrc),
            page == 0 ? first_crc : 0);
        // One page with a wrong CRC empties the whole result, not just that page.
        if (!checked) return std::nullopt;
        pages.insert(pages.end(), checked->begin(), checked->end());
    }
    return pages;
}

std::uint8_t Master::ReadByte(std::uint16_t address) {
    const auto pages = ReadPages(address / 32, 1);
    // Pages hold 32 data bytes, so 0x220 is page 17, byte 0. A failed read gives 0xFF.
    return pages ? (*pages)[address % 32] : 0xFF;
}

void Master::WriteScratchpad(std::uint16_t address, const Bytes& data) {
    Transaction(master::WriteScratchpadFrame(address, data));
}

Bytes Master::ReadScratchpad(std::size_t data_bytes) {
    Bytes line = Transaction(master::ReadScratchpadFrame(data_bytes));
    line.erase(line.begin());
    return line;
}

std::uint8_t Master::CopyScratchpad(std::uint16_t address, std::uint8_t ending_status) {
    return Transaction(master::CopyScratchpadFrame(Family41(), address, ending_status, password))
        .back();
}

bool Master::WriteMemory(std::uint16_t address, const Bytes& data) {
    return master::WriteMemory(
        [this](const Bytes& frame) { return std::optional<Bytes>(Transaction(frame)); }, Family41(),
        address, data, password);
}

void Master::Command(std::uint8_t command) {
    Bytes frame{command};
    if (Family41()) {
        if (command != 0x55) frame.insert(frame.end(), password.begin(), password.end());
        frame.push_back(0xFF);
    }
    Transaction(frame);
}

}  // namespace platform::onewire::models::test
