/*
 * Keeps the name-to-factory map in one function-local static guarded by one mutex, created on
 * first use. Because std::map orders its keys, KnownDeviceModels returns the names sorted.
 */
#include "platform/onewire/model_registry.h"

#include <map>
#include <mutex>
#include <stdexcept>

namespace platform::onewire {
namespace {

struct Registry {
    std::mutex mutex;
    // std::less<> lets find take a string_view without building a std::string.
    std::map<std::string, DeviceModelFactory, std::less<>> factories;
};

Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

}  // namespace

void RegisterDeviceModel(std::string name, DeviceModelFactory factory) {
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    // Replaces any factory already under this name.
    registry.factories.insert_or_assign(std::move(name), std::move(factory));
}

std::vector<std::string> KnownDeviceModels() {
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    std::vector<std::string> names;
    for (const auto& entry : registry.factories) names.push_back(entry.first);
    return names;
}

// The lock is released before the message is built, because KnownDeviceModels takes the same
// non-recursive mutex. With models "a" and "b", the message reads: unknown device model "x"; known
// models: a, b.
DeviceModelFactory FindDeviceModel(std::string_view name) {
    {
        Registry& registry = TheRegistry();
        std::lock_guard lock(registry.mutex);
        const auto it = registry.factories.find(name);
        if (it != registry.factories.end()) return it->second;
    }
    std::string message = "unknown device model \"" + std::string(name) + "\"; known models:";
    const char* separator = " ";
    for (const std::string& known : KnownDeviceModels()) {
        message += separator + known;
        separator = ", ";
    }
    throw std::invalid_argument(message);
}

}  // namespace platform::onewire
