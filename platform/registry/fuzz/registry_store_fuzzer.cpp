// libFuzzer entry: any bytes as the registry store's file, as a crash, a full disk or
// another program may leave it. Opening refuses it with a message, or the store answers
// every call with a status; nothing crashes, hangs or reads out of bounds.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/registry/reg_text.h"
#include "platform/registry/registry_store.h"

namespace {

using platform::registry::RegistryStore;
using platform::registry::Status;
using platform::registry::Value;

constexpr int kMaxDepth = 6;
constexpr std::size_t kMaxKeys = 32;

// Every key and value below `key`, within bounds.
void Walk(RegistryStore& store, const std::string& key, int depth) {
    for (const std::string& name : store.ValueNames(key)) {
        Value value;
        store.GetValue(key, name, &value);
    }
    if (depth == kMaxDepth) return;
    std::vector<std::string> sub_keys = store.SubKeys(key);
    if (sub_keys.size() > kMaxKeys) sub_keys.resize(kMaxKeys);
    for (const std::string& sub_key : sub_keys) {
        Walk(store, key.empty() ? sub_key : key + "\\" + sub_key, depth + 1);
    }
}

std::filesystem::path StoreFile() {
    const std::filesystem::path folder =
        std::filesystem::exists("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
    return folder / ("registry_store_fuzz_" + std::to_string(::getpid()) + ".db");
}

void Remove(const std::filesystem::path& file) {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        std::error_code ignored;
        std::filesystem::remove(file.string() + suffix, ignored);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::filesystem::path file = StoreFile();
    Remove(file);
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    {
        std::string error;
        const std::unique_ptr<RegistryStore> store = RegistryStore::Open(file, &error, 0);
        if (!store) {
            if (error.empty()) std::abort();
        } else {
            Walk(*store, "", 0);
            for (const std::string& top : store->SubKeys("")) {
                std::string text;
                platform::registry::ExportRegText(*store, top, &text);
            }
            store->SetValue("HKLM\\Enum\\VELQUIN", "DebugLevel", std::uint32_t{3});
            store->SetValue("HKLM\\Enum\\VELQUIN\\0000", "PORTNAME", std::string("COM5"));
            std::uint32_t level = 0;
            store->GetDword("HKLM\\Enum\\VELQUIN", "DebugLevel", &level);
            store->DeleteValue("HKLM\\Enum\\VELQUIN", "debuglevel");
            store->DeleteKey("HKLM\\Enum");
        }
    }
    Remove(file);
    return 0;
}
