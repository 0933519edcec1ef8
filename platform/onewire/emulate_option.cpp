/*
 * Splits the --emulate value at commas and checks each name against the model registry, after
 * making sure the built-in models are registered.
 */
#include "platform/onewire/emulate_option.h"

#include <stdexcept>

#include "platform/onewire/model_registry.h"

namespace platform::onewire {

std::vector<std::string> ParseEmulateOption(std::string_view value) {
    RegisterBuiltInModels();
    if (value.empty()) throw std::invalid_argument("no device model given to emulate");
    std::vector<std::string> names;
    std::size_t begin = 0;
    while (true) {
        const std::size_t end = value.find(',', begin);
        const std::string_view name = value.substr(begin, end - begin);
        // A leading, trailing or doubled comma yields an empty name, as in "ds1923,".
        if (name.empty()) {
            throw std::invalid_argument("empty device model name in \"" + std::string(value) +
                                        "\"");
        }
        // The result is unused; the lookup is here to reject an unknown name.
        FindDeviceModel(name);
        names.emplace_back(name);
        if (end == std::string_view::npos) return names;
        begin = end + 1;
    }
}

}  // namespace platform::onewire
