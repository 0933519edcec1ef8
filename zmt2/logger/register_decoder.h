#pragma once
// Decoding the loggers' register pages into the decoded logger state. Both decoders
// write LoggerState as one change: the caller holds state.Lock().
#include <cstdint>
#include <span>

#include "zmt2/logger/logger_state.h"

namespace zmt2 {

// Page 16 of the family-0x21 logger.
void DecodeFamily21Registers(LoggerState& state, std::span<const std::uint8_t, 32> page16);
// Pages 16 and 17 of a family-0x41 logger; the image is kept in RegisterImage. The
// configuration code (0x226) is decoded first, so that every temperature of the image
// is converted on the scale of the chip type it names.
void DecodeFamily41Registers(LoggerState& state, std::span<const std::uint8_t, 64> image);

}  // namespace zmt2
