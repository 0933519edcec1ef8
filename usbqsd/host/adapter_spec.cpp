/*
 * Turns the --simulate text into an AdapterSpec: the part before the first colon picks the variant
 * and with it the UART count, the comma-separated rest becomes one FarEndSpec per named UART, and
 * UARTs not named get a None end. Null-modem ends are then checked in pairs. Every error goes
 * through Bad, which throws std::invalid_argument quoting the whole text.
 */
#include "usbqsd/host/adapter_spec.h"

#include <charconv>
#include <stdexcept>

#include "platform/onewire/model_registry.h"

namespace usbqsd::host {
namespace {

// Keeps empty pieces: "a,,b" gives "a", "" and "b", and an empty text gives one empty piece, which
// ParseEnd then rejects.
std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (;;) {
        const std::size_t at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos) return parts;
        text.remove_prefix(at + 1);
    }
}

[[noreturn]] void Bad(std::string_view spec, const std::string& why) {
    throw std::invalid_argument(std::string("--simulate ") + std::string(spec) + ": " + why);
}

// Splits at the first colon only, so a tty path may itself hold colons; none and loopback take no
// colon at all, so "none:" is refused.
FarEndSpec ParseEnd(std::string_view spec, std::string_view end, int uarts) {
    FarEndSpec far;
    const std::size_t colon = end.find(':');
    const std::string_view kind = end.substr(0, colon);
    const std::string_view value = colon == std::string_view::npos ? "" : end.substr(colon + 1);
    const bool has_value = colon != std::string_view::npos;
    if ((kind == "none" || kind == "loopback") && !has_value) {
        far.kind = kind == "none" ? FarEndSpec::Kind::None : FarEndSpec::Kind::Loopback;
    } else if (kind == "null-modem" && has_value) {
        far.kind = FarEndSpec::Kind::NullModem;
        const auto [rest, error] =
            std::from_chars(value.data(), value.data() + value.size(), far.other);
        // The number must use up the whole value and lie in 1 to uarts: "2x" or "0" fail.
        if (error != std::errc() || rest != value.data() + value.size() || far.other < 1 ||
            far.other > uarts) {
            Bad(spec, "null-modem wants the number of another UART, 1 to " + std::to_string(uarts));
        }
    } else if (kind == "onewire" && !value.empty()) {
        far.kind = FarEndSpec::Kind::OneWire;
        // Models are looked up only after the built-in ones are registered; a failed lookup is
        // rethrown through Bad with this spec's prefix.
        platform::onewire::RegisterBuiltInModels();
        for (const std::string_view model : Split(value, '+')) {
            try {
                platform::onewire::FindDeviceModel(model);
            } catch (const std::invalid_argument& error) {
                Bad(spec, error.what());
            }
            far.models.emplace_back(model);
        }
    } else if (kind == "tty" && !value.empty()) {
        far.kind = FarEndSpec::Kind::Tty;
        far.device = std::string(value);
    } else {
        Bad(spec, std::string("\"") + std::string(end) +
                      "\" is no far end (none, loopback, null-modem:K, onewire:MODEL[+MODEL...], "
                      "tty:PATH)");
    }
    return far;
}

}  // namespace

AdapterSpec ParseAdapterSpec(std::string_view text) {
    AdapterSpec adapter;
    adapter.text = std::string(text);
    const std::size_t colon = text.find(':');
    const std::string_view variant = text.substr(0, colon);
    if (variant == "quad") {
        adapter.variant = platform::usbsim::ChipVariant::FourPort;
    } else if (variant == "dual") {
        adapter.variant = platform::usbsim::ChipVariant::TwoPort;
    } else {
        Bad(text, "the adapter is quad or dual");
    }
    const int uarts = adapter.variant == platform::usbsim::ChipVariant::FourPort ? 4 : 2;
    if (colon != std::string_view::npos) {
        const std::vector<std::string_view> ends = Split(text.substr(colon + 1), ',');
        // Too many ends fail before any of them is parsed.
        if (static_cast<int>(ends.size()) > uarts) {
            Bad(text, std::string("a ") + std::string(variant) + " adapter has " +
                          std::to_string(uarts) + " UARTs");
        }
        for (const std::string_view end : ends) adapter.ends.push_back(ParseEnd(text, end, uarts));
    }
    adapter.ends.resize(static_cast<std::size_t>(uarts));
    for (int i = 0; i < uarts; ++i) {
        const FarEndSpec& end = adapter.ends[static_cast<std::size_t>(i)];
        if (end.kind != FarEndSpec::Kind::NullModem) continue;
        // ParseEnd kept other within 1 to uarts, so this index is in range.
        const FarEndSpec& other = adapter.ends[static_cast<std::size_t>(end.other - 1)];
        // For "quad:null-modem:2,null-modem:1" both ends pass; "dual:null-modem:2" fails, since
        // UART 2 was padded with a None end.
        if (end.other == i + 1 || other.kind != FarEndSpec::Kind::NullModem ||
            other.other != i + 1) {
            Bad(text, "the null-modem cable of UART " + std::to_string(i + 1) + " needs UART " +
                          std::to_string(end.other) + " to name it back");
        }
    }
    return adapter;
}

}  // namespace usbqsd::host
