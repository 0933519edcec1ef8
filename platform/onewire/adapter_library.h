#pragma once
// The 1-Wire adapter library as the logger program sees it: sessions opened by adapter
// type and port number, a device search, ROM access, device access and block transfers.
// Every call answers with the library's own result codes; the caller owns the state
// buffer and hands it unchanged to every call that takes it.
#include <array>
#include <cstdint>
#include <string>

namespace platform::onewire {

constexpr std::size_t kAdapterStateSize = 15360;
using AdapterState = std::array<std::uint8_t, kAdapterStateSize>;

// Eight ROM bytes, one per 16-bit word: family code first, CRC last.
using RomWords = std::array<std::uint16_t, 8>;

// Failure codes of OpenSession.
constexpr std::int32_t kSessionDriverMissing = -201;
constexpr std::int32_t kSessionInvalid = -200;

// Results of SetupAdapter.
constexpr std::int16_t kSetupReady = 1;
constexpr std::int16_t kSetupFailed = 0;
constexpr std::int16_t kSetupLineShorted = 2;
constexpr std::int16_t kSetupWrongAdapter = 3;
constexpr std::int16_t kSetupNotSupported = 4;
constexpr std::int16_t kSetupPortNotInitialised = -1;
constexpr std::int16_t kSetupPortMissing = -2;
constexpr std::int16_t kSetupAdapterLinkError = -12;
constexpr std::int16_t kSetupForeignEvent = -13;
constexpr std::int16_t kSetupInvalidSession = -200;
constexpr std::int16_t kSetupDriverMissing = -201;

class AdapterLibrary {
public:
    virtual ~AdapterLibrary() = default;

    // > 0: session handle; <= 0: failure code.
    virtual std::int32_t OpenSession(std::int16_t port, std::int16_t adapter_type) = 0;
    virtual void EndSession(std::int32_t session) = 0;
    // kSetupReady, or one of the failure results above.
    virtual std::int16_t SetupAdapter(std::int32_t session) = 0;
    // 1: a device was found and is now the current device; anything else: no further
    // device, and the next call starts the search from the beginning.
    virtual std::int16_t FindNextDevice(std::int32_t session, AdapterState& state) = 0;
    // rom[0] == 0: fills `rom` with the current device's ROM. Otherwise `rom` becomes
    // the current device's ROM (and the search starts again from the beginning).
    virtual std::int16_t RomData(std::int32_t session, AdapterState& state, RomWords& rom) = 0;
    // Reset and select the current device: 1 success, below 1 failure.
    virtual std::int16_t AccessDevice(std::int32_t session, AdapterState& state) = 0;
    // Block transfers: the buffer receives the bytes read in place of those sent; the
    // result is the number of bytes transferred.
    virtual std::int16_t BlockWithReset(std::int32_t session, std::uint8_t* buffer,
                                        std::int16_t length) = 0;
    virtual std::int16_t Block(std::int32_t session, std::uint8_t* buffer, std::int16_t length) = 0;
    // The three line checks and preparation made before a multi-page memory read.
    virtual std::int16_t CheckLine(std::int32_t session, std::int16_t a, std::int16_t b) = 0;
    virtual std::int16_t CheckLineState(std::int32_t session, AdapterState& state) = 0;
    virtual void PrepareLine(std::int32_t session, AdapterState& state) = 0;

    // For the user, what the result codes of the latest session could not say (a port
    // held by another program, missing permissions, an adapter type not offered here);
    // empty when there is nothing to add. Not one of the library's calls: libraries
    // without such knowledge keep it empty.
    virtual std::string LastNotice() const { return {}; }

    // Not one of the library's calls either: the memory read that the session's next
    // BlockWithReset begins (Match ROM, the logger's read command with CRC and address,
    // then frames of 32 data bytes and the CRC) is a logger's log of `pages` pages, which
    // the library may carry faster (read ahead, at overdrive speed) as long as every frame
    // comes back as a standard-speed read would give it. Everything else runs at standard
    // speed. Libraries without faster ways ignore it.
    virtual void LogReadFollows(std::int32_t /*session*/, int /*pages*/) {}
};

}  // namespace platform::onewire
