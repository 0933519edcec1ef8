#pragma once
// The adapter library on an emulated 1-Wire line: every adapter type on every port
// reaches the same line, so the program runs without hardware.
#include <memory>

#include "platform/onewire/adapter_library.h"
#include "platform/onewire/emulated/emulated_line.h"
#include "platform/onewire/session_table.h"

namespace platform::onewire {

class EmulatedAdapterLibrary final : public AdapterLibrary {
public:
    explicit EmulatedAdapterLibrary(std::shared_ptr<EmulatedLine> line);

    // The line, for attaching and detaching devices while the program runs.
    EmulatedLine& Line() { return *line_; }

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
    // Why a device on the line could not save its state (its state file and the system's
    // reason); empty when every device could.
    std::string LastNotice() const override;

private:
    bool Open(std::int32_t session) const { return sessions_.Find(session).has_value(); }

    std::shared_ptr<EmulatedLine> line_;
    SessionTable sessions_;
};

}  // namespace platform::onewire
