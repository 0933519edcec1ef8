/*
 * Implements the adapter library calls on a shared EmulatedLine, with sessions only as table
 * entries: each call except PrepareLine first checks the handle and answers kInvalidSession for
 * one not open. Search progress and the current ROM live in the caller's AdapterState, loaded and
 * stored around each search or ROM exchange, so that buffer must pass unchanged between calls.
 * Block transfers touch the line in place and report the full length, and the line checks only
 * validate the session.
 */
#include "platform/onewire/emulated/emulated_adapter_library.h"

#include <span>

#include "platform/onewire/emulated/line_search.h"
#include "platform/onewire/rom_commands.h"

namespace platform::onewire {

EmulatedAdapterLibrary::EmulatedAdapterLibrary(std::shared_ptr<EmulatedLine> line)
    : line_(std::move(line)) {}

std::string EmulatedAdapterLibrary::LastNotice() const {
    return line_->StateNotices();
}

std::int32_t EmulatedAdapterLibrary::OpenSession(std::int16_t port, std::int16_t adapter_type) {
    return sessions_.Open({port, adapter_type});
}

void EmulatedAdapterLibrary::EndSession(std::int32_t session) {
    sessions_.End(session);
}

std::int16_t EmulatedAdapterLibrary::SetupAdapter(std::int32_t session) {
    return Open(session) ? kSetupReady : kInvalidSession;
}

std::int16_t EmulatedAdapterLibrary::FindNextDevice(std::int32_t session, AdapterState& state) {
    if (!Open(session)) return kInvalidSession;
    SearchState search = LoadSearchState(state);
    const bool found = SearchNext(*line_, search);
    // The search state is written back after every step, so progress carries over to the next
    // call.
    StoreSearchState(search, state);
    return found ? 1 : 0;
}

std::int16_t EmulatedAdapterLibrary::RomData(std::int32_t session, AdapterState& state,
                                             RomWords& rom) {
    if (!Open(session)) return kInvalidSession;
    ExchangeRom(state, rom);
    return 1;
}

std::int16_t EmulatedAdapterLibrary::AccessDevice(std::int32_t session, AdapterState& state) {
    if (!Open(session)) return kInvalidSession;
    const Rom rom = LoadSearchState(state).rom;
    // Gives 0 when the stored ROM is not on the line or no device answers the reset; otherwise
    // Match ROM and the eight ROM bytes select it.
    if (!RomPresent(*line_, rom) || !line_->Reset()) return 0;
    line_->TouchByte(kMatchRom);
    // A mutable copy, since TouchBlock writes the line's answer into the bytes it sends.
    Rom frame = rom;
    line_->TouchBlock(frame);
    return 1;
}

std::int16_t EmulatedAdapterLibrary::BlockWithReset(std::int32_t session, std::uint8_t* buffer,
                                                    std::int16_t length) {
    if (!Open(session)) return kInvalidSession;
    // A null buffer, a non-positive length or a reset without presence all give 0 bytes
    // transferred.
    if (buffer == nullptr || length <= 0 || !line_->Reset()) return 0;
    line_->TouchBlock(std::span(buffer, static_cast<std::size_t>(length)));
    return length;
}

std::int16_t EmulatedAdapterLibrary::Block(std::int32_t session, std::uint8_t* buffer,
                                           std::int16_t length) {
    if (!Open(session)) return kInvalidSession;
    if (buffer == nullptr || length <= 0) return 0;
    line_->TouchBlock(std::span(buffer, static_cast<std::size_t>(length)));
    return length;
}

std::int16_t EmulatedAdapterLibrary::CheckLine(std::int32_t session, std::int16_t, std::int16_t) {
    return Open(session) ? 1 : kInvalidSession;
}

std::int16_t EmulatedAdapterLibrary::CheckLineState(std::int32_t session, AdapterState&) {
    return Open(session) ? 1 : kInvalidSession;
}

// The emulated line needs no preparation, so nothing happens here, not even a session check.
void EmulatedAdapterLibrary::PrepareLine(std::int32_t, AdapterState&) {}

}  // namespace platform::onewire
