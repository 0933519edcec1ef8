#pragma once
// The value of the program's --emulate option: a comma-separated list of device model
// names ("ds1923,type0"), one emulated device per name.
#include <string>
#include <string_view>
#include <vector>

namespace platform::onewire {

// The model names in order. Throws std::invalid_argument with a message for the user
// when the list is empty, holds an empty name or names an unknown model.
std::vector<std::string> ParseEmulateOption(std::string_view value);

}  // namespace platform::onewire
