// libFuzzer entry: any bytes as a registry text to import. The import takes all of it or
// nothing with a message; what it took exports as text that imports to the same registry.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "platform/registry/reg_text.h"
#include "platform/registry/registry_store.h"

namespace {

using platform::registry::RegistryStore;
using platform::registry::Status;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::unique_ptr<RegistryStore> store = RegistryStore::OpenInMemory();
    std::string error;
    if (!platform::registry::ImportRegText(*store, text, &error)) {
        if (error.empty()) std::abort();
        return 0;
    }
    for (const std::string& top : store->SubKeys("")) {
        std::string exported;
        if (platform::registry::ExportRegText(*store, top, &exported) != Status::Ok) std::abort();
        const std::unique_ptr<RegistryStore> again = RegistryStore::OpenInMemory();
        if (!platform::registry::ImportRegText(*again, exported, &error)) std::abort();
        std::string reexported;
        if (platform::registry::ExportRegText(*again, top, &reexported) != Status::Ok ||
            reexported != exported) {
            std::abort();
        }
    }
    return 0;
}
