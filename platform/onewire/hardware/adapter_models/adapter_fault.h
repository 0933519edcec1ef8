#pragma once
// How a modelled serial adapter misbehaves.

namespace platform::onewire::adapter_models {

enum class AdapterFault {
    None,
    Silent,   // answers nothing (unplugged at the far end, or dead)
    Garbage,  // answers with characters that make no sense
    Shorted,  // the 1-Wire line is shorted
    // The cable carries no more than 9600 baud: characters at higher rates arrive garbled
    // both ways.
    SlowLine,
    // A line-driver adapter that keeps 9600 baud: it does not answer a rate change (an
    // instrument acting as the adapter).
    FixedRate,
};

}  // namespace platform::onewire::adapter_models
