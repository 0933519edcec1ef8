/*
 * Runs the byte-level transaction between the 1-Wire master and the chip. After a reset and
 * selection, the first touched byte starts a function command on the chip, and every later byte
 * goes to that command. Each reset saves the state file if the chip reports a change, and the
 * destructor saves once more, so the file follows the chip between transactions.
 */
#include "platform/onewire/models/logger_model.h"

namespace platform::onewire::models {

LoggerModel::LoggerModel(StateOwner owner, std::unique_ptr<LoggerChip> chip,
                         std::optional<StateFile> state_file)
    : owner_(std::move(owner)), chip_(std::move(chip)), state_file_(std::move(state_file)) {
    if (!state_file_) return;
    if (const auto payload = state_file_->Read()) {
        StateReader in(*payload);
        try {
            chip_->Load(in);
            // A payload with bytes the chip did not read counts as damaged too.
            in.ExpectEnd();
        } catch (const StateFileError& error) {
            throw StateFileError("logger state file \"" + state_file_->Path() +
                                 "\" is damaged (" + error.what() + ")");
        }
    }
}

LoggerModel::~LoggerModel() {
    // Saves even without a change. A failed write is dropped here because an exception leaving a
    // destructor would end the program.
    try {
        SaveState();
    } catch (const StateFileError&) {
        // Nobody is left to tell; the file keeps the state of the last successful save.
    }
}

void LoggerModel::OnReset() {
    ++(speed_ == BusSpeed::Standard ? timing_.resets : timing_.overdrive_resets);
    selected_ = false;
    command_.reset();
    SaveIfChanged();
}

void LoggerModel::OnSelected() {
    selected_ = true;
    command_seen_ = false;
    transaction_bytes_ = 0;
}

std::uint8_t LoggerModel::TouchByte(std::uint8_t out) {
    ++(speed_ == BusSpeed::Standard ? timing_.bytes : timing_.overdrive_bytes);
    if (!selected_) return 0xFF;
    // A negative silent_after_bytes turns this fault off. Otherwise the device stops answering
    // once that many bytes of the current selection were handled, the command byte included.
    if (faults_.silent_after_bytes >= 0 && transaction_bytes_ >= faults_.silent_after_bytes) {
        return 0xFF;
    }
    ++transaction_bytes_;
    if (!command_seen_) {
        command_seen_ = true;
        FaultPlan faults = faults_;
        // The overdrive page is copied into this local plan only, so it applies to this command
        // without changing faults_.
        if (speed_ == BusSpeed::Overdrive && faults.overdrive_bad_crc_page >= 0) {
            faults.bad_crc_page = faults.overdrive_bad_crc_page;
        }
        command_ = chip_->BeginCommand(out, faults);
        return 0xFF;
    }
    return command_ ? command_->Touch(out) : 0xFF;
}

void LoggerModel::SaveState() {
    if (!state_file_) return;
    StateWriter out;
    chip_->Save(out);
    state_file_->Write(out.Data());
}

void LoggerModel::SaveIfChanged() {
    // TakeChanged clears the flag before the save runs, so a failed save is retried only after the
    // next change or at destruction.
    if (!chip_->TakeChanged()) return;
    try {
        SaveState();
        state_error_.clear();
    } catch (const StateFileError& error) {
        state_error_ = error.what();
    }
}

}  // namespace platform::onewire::models
