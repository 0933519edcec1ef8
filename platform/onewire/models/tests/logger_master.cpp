#include "logger_master.h"

namespace platform::onewire::models::test {

std::uint16_t MasterCrc16(std::span<const std::uint8_t> bytes, std::uint16_t crc) {
    for (std::uint8_t byte : bytes) {
        for (int bit = 0; bit < 8; ++bit) {
            const bool mix = ((crc ^ byte) & 1) != 0;
            crc >>= 1;
            if (mix) crc ^= 0xA001;
            byte >>= 1;
        }
    }
    return crc;
}

Bytes Master::Transaction(const Bytes& frame) {
    device_.OnReset();
    device_.OnSelected();
    Bytes line;
    for (std::uint8_t out : frame) line.push_back(out & device_.TouchByte(out));
    return line;
}

std::optional<Bytes> Master::ReadPages(int first, int count) {
    const auto address = static_cast<std::uint16_t>(first * 32);
    Bytes frame{static_cast<std::uint8_t>(Family41() ? 0x69 : 0xA5),
                static_cast<std::uint8_t>(address & 0xFF), static_cast<std::uint8_t>(address >> 8)};
    const std::size_t header = frame.size();
    if (Family41()) frame.insert(frame.end(), password.begin(), password.end());
    const std::size_t data_start = frame.size();
    frame.resize(data_start + static_cast<std::size_t>(count) * 34, 0xFF);
    const Bytes line = Transaction(frame);

    Bytes pages;
    for (int page = 0; page < count; ++page) {
        const auto begin = line.begin() + static_cast<std::ptrdiff_t>(data_start + page * 34u);
        std::uint16_t crc = page == 0 ? MasterCrc16(std::span(frame).first(header)) : 0;
        crc = MasterCrc16(std::span(&*begin, 34), crc);
        if (crc != 0xB001) return std::nullopt;
        pages.insert(pages.end(), begin, begin + 32);
    }
    return pages;
}

std::uint8_t Master::ReadByte(std::uint16_t address) {
    const auto pages = ReadPages(address / 32, 1);
    return pages ? (*pages)[address % 32] : 0xFF;
}

void Master::WriteScratchpad(std::uint16_t address, const Bytes& data) {
    Bytes frame{0x0F, static_cast<std::uint8_t>(address & 0xFF),
                static_cast<std::uint8_t>(address >> 8)};
    frame.insert(frame.end(), data.begin(), data.end());
    Transaction(frame);
}

Bytes Master::ReadScratchpad(std::size_t data_bytes) {
    Bytes frame(data_bytes + 4, 0xFF);
    frame[0] = 0xAA;
    Bytes line = Transaction(frame);
    line.erase(line.begin());
    return line;
}

std::uint8_t Master::CopyScratchpad(std::uint16_t address, std::uint8_t ending_status) {
    Bytes frame{static_cast<std::uint8_t>(Family41() ? 0x99 : 0x55),
                static_cast<std::uint8_t>(address & 0xFF), static_cast<std::uint8_t>(address >> 8),
                ending_status};
    if (Family41()) frame.insert(frame.end(), password.begin(), password.end());
    frame.insert(frame.end(), 10, 0xFF);
    return Transaction(frame).back();
}

bool Master::WriteMemory(std::uint16_t address, const Bytes& data) {
    WriteScratchpad(address, data);
    const Bytes back = ReadScratchpad(data.size());
    const auto ending = static_cast<std::uint8_t>((address + data.size() - 1) % 32);
    const Bytes expected_head{static_cast<std::uint8_t>(address & 0xFF),
                              static_cast<std::uint8_t>(address >> 8), ending};
    if (!std::equal(expected_head.begin(), expected_head.end(), back.begin()) ||
        !std::equal(data.begin(), data.end(), back.begin() + 3)) {
        return false;
    }
    const std::uint8_t answer = CopyScratchpad(address, ending);
    return answer == 0xAA || answer == 0x55;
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
