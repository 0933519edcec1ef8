#pragma once
// The adapter library for real adapters. No adapter backend exists yet, so every call
// answers with the library's own failure codes, as the real library does for an adapter
// it cannot reach:
// - the LPT (type 2) and USB (type 6) adapters: no driver, OpenSession fails;
// - the COM adapters (types 1 and 5): the session opens; SetupAdapter reports a port
//   that does not exist, or, for an existing port, an adapter that does not answer;
// - any other adapter type: SetupAdapter reports a wrong adapter choice.
// Nothing is ever found on the line.
#include <filesystem>

#include "platform/onewire/adapter_library.h"
#include "platform/onewire/session_table.h"

namespace platform::onewire {

// Adapter types of the library.
constexpr std::int16_t kAdapterCom = 1;          // COM adapter, also the instrument acting as one
constexpr std::int16_t kAdapterLpt = 2;          // LPT adapter
constexpr std::int16_t kAdapterComVersion1 = 5;  // the first COM adapter
constexpr std::int16_t kAdapterUsb = 6;          // USB adapter

class HardwareAdapterLibrary final : public AdapterLibrary {
public:
    // `device_dir`: where the serial devices that port numbers name are looked up.
    explicit HardwareAdapterLibrary(std::filesystem::path device_dir = "/dev");

    std::int32_t OpenSession(std::int16_t port, std::int16_t adapter_type) override;
    void EndSession(std::int32_t session) override;
    std::int16_t SetupAdapter(std::int32_t session) override;
    std::int16_t FindNextDevice(std::int32_t session, AdapterState& state) override;
    std::int16_t RomData(std::int32_t session, AdapterState& state, RomWords& rom) override;
    std::int16_t AccessDevice(std::int32_t session, AdapterState& state) override;
    std::int16_t BlockWithReset(std::int32_t session, std::uint8_t* buffer,
                                std::int16_t length) override;
    std::int16_t Block(std::int32_t session, std::uint8_t* buffer, std::int16_t length) override;
    std::int16_t CheckLine(std::int32_t session, std::int16_t a, std::int16_t b) override;
    std::int16_t CheckLineState(std::int32_t session, AdapterState& state) override;
    void PrepareLine(std::int32_t session, AdapterState& state) override;

private:
    // 0 (the line does not answer) for an open session, else the invalid-session code.
    std::int16_t NoAnswer(std::int32_t session) const;

    const std::filesystem::path device_dir_;
    SessionTable sessions_;
};

}  // namespace platform::onewire
