#pragma once
// Faults a test can put into an emulated logger.
namespace platform::onewire::models {

struct FaultPlan {
    // The CRC-16 sent after this page (page number = address / 32) of every read with
    // CRC goes out damaged; -1: none.
    int bad_crc_page = -1;
    // The same, only while the logger runs at overdrive speed (a line too long or too
    // noisy for overdrive); -1: none.
    int overdrive_bad_crc_page = -1;
    // The device stops answering after this many byte slots of a transaction (counted
    // from the function command) and stays silent until the next reset; -1: never.
    int silent_after_bytes = -1;
};

}  // namespace platform::onewire::models
