#pragma once
// Status bar texts for an adapter that cannot be reached.
#include <cstdint>
#include <string>

namespace zmt2 {

// Opening a session failed with result r (r <= 0).
std::string SessionErrorMessage(std::int32_t r);
// Setting up the adapter failed with result r (r != 1).
std::string SetupErrorMessage(std::int16_t r);

}  // namespace zmt2
