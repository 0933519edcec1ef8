#pragma once
// Driving the utility's pages as a user would, and reading what they show: controls found
// by their designed IDs, list choices, the message boxes answered and recorded.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QString>
#include <QStringList>
#include <filesystem>
#include <memory>
#include <ostream>

#include "platform/registry/registry_store.h"
#include "usbqsc/devices/driver_connection.h"
#include "usbqsc/pages/page_controls.h"
#include "usbqsc/pages/property_page.h"
#include "usbqsc/pages/utility_dialog.h"

// Test failures show texts as text.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace usbqsc::testing {

// The control with designed ID `id` on `page`; a test failure when there is none.
template <typename Control>
Control* Find(const QWidget* page, int id) {
    auto* control = page->findChild<Control*>(ControlName(id));
    if (control == nullptr) ADD_FAILURE() << "no control " << id;
    return control;
}

// The user picks item `item` of a list (or the item with `text`).
void Choose(QComboBox* list, int item);
void Choose(QComboBox* list, const QString& text);
QStringList Items(const QComboBox* list);

// Records every message box while it lives, answering OK.
class MessageLog {
public:
    MessageLog();
    ~MessageLog();
    MessageLog(const MessageLog&) = delete;
    MessageLog& operator=(const MessageLog&) = delete;

    // The texts so far, and forgets them.
    QStringList Take();

private:
    QStringList texts_;
};

// A registry file in a folder of its own, removed with it.
class RegistryFile {
public:
    RegistryFile();
    ~RegistryFile();
    RegistryFile(const RegistryFile&) = delete;
    RegistryFile& operator=(const RegistryFile&) = delete;

    platform::registry::RegistryStore& Store() { return *store_; }
    const std::string& Path() const { return path_; }

private:
    std::filesystem::path folder_;
    std::string path_;
    std::unique_ptr<platform::registry::RegistryStore> store_;
};

}  // namespace usbqsc::testing

namespace usbqsc::testing {

// A driver that answers but whose ports cannot be opened (pages see the registry's ports).
class RegistryOnlyDriver final : public DriverConnection {
public:
    explicit RegistryOnlyDriver(bool reachable = true) : reachable_(reachable) {}
    bool Reachable() const override { return reachable_; }
    platform::commapi::CommApi* Comm() override { return nullptr; }
    platform::setupapi::SetupApi* Setup() override { return nullptr; }

private:
    bool reachable_;
};

// A registry that can be read but refuses every write.
class WriteRefusingStore final : public platform::registry::RegistryStore {
public:
    explicit WriteRefusingStore(platform::registry::RegistryStore& store) : store_(store) {}
    using Status = platform::registry::Status;
    Status CreateKey(const std::string&) override { return Status::StoreError; }
    bool KeyExists(const std::string& key) override { return store_.KeyExists(key); }
    Status DeleteKey(const std::string&) override { return Status::StoreError; }
    std::vector<std::string> SubKeys(const std::string& key) override { return store_.SubKeys(key); }
    std::vector<std::string> ValueNames(const std::string& key) override { return store_.ValueNames(key); }
    Status GetValue(const std::string& key, const std::string& name,
                    platform::registry::Value* out) override {
        return store_.GetValue(key, name, out);
    }
    Status GetDword(const std::string& key, const std::string& name, std::uint32_t* out) override {
        return store_.GetDword(key, name, out);
    }
    Status GetString(const std::string& key, const std::string& name, std::string* out) override {
        return store_.GetString(key, name, out);
    }
    Status SetValue(const std::string&, const std::string&, const platform::registry::Value&) override {
        return Status::StoreError;
    }
    Status DeleteValue(const std::string&, const std::string&) override { return Status::StoreError; }
    Status Atomically(const std::function<Status()>&) override { return Status::StoreError; }
    std::string LastError() const override { return "read-only"; }

private:
    platform::registry::RegistryStore& store_;
};

// The utility's window on a registry file with the adapter's ports in it.
class UtilityTest : public ::testing::Test {
protected:
    // Instance key `n` naming port `name` with software key Ports\000n (made).
    void AddPort(int n, const std::string& name);
    std::uint32_t Dword(const std::string& key, const std::string& name);
    bool Has(const std::string& key, const std::string& name);
    std::string PortKey(int n) const;
    // The main window on `store` (the registry file when null).
    std::unique_ptr<CUtilityDialog> Open(platform::registry::RegistryStore* store = nullptr);
    // Shows tab `tab` as a user would and answers the page.
    static PropertyPage* ShowTab(CUtilityDialog& dialog, int tab);

    RegistryFile file_;
    RegistryOnlyDriver driver_;
    MessageLog messages_;
    int monitor_starts_ = 0;
    bool monitor_fails_ = false;
};

}  // namespace usbqsc::testing
