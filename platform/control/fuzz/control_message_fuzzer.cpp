// libFuzzer target: the control socket's message decoder takes any bytes without harm, and
// what it accepts encodes back to a message that decodes to the same.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "platform/control/messages.h"

using namespace platform::control;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> message(data, size);
    std::string why;
    if (const auto request = DecodeRequest(message, &why)) {
        const auto again = DecodeRequest(EncodeRequest(*request), &why);
        if (!again || !(*again == *request)) std::abort();
    }
    if (const auto response = DecodeResponse(message, &why)) {
        const auto again = DecodeResponse(EncodeResponse(*response), &why);
        if (!again || !(*again == *response)) std::abort();
    }
    return 0;
}
