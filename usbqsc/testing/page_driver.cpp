/*
 * Helpers for the page tests. Lists are driven as a user would drive them, message box texts are
 * collected instead of shown, and each fixture gets its own registry database in a temporary
 * folder. The fixture also adds ports with their instance and software keys, reads values back,
 * and opens the dialog on the test's store, driver and monitor starter.
 */
#include "usbqsc/testing/page_driver.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "usbqsc/pages/message_box.h"

namespace usbqsc::testing {

void Choose(QComboBox* list, int item) {
    list->setCurrentIndex(item);
    // setCurrentIndex does not emit activated, so it is emitted here for the pages' handlers.
    emit list->activated(item);
}

void Choose(QComboBox* list, const QString& text) {
    const int item = list->findText(text);
    // A failing ASSERT returns only from this helper, so the caller goes on unless it checks for
    // the failure.
    ASSERT_GE(item, 0) << "no item " << text.toStdString();
    Choose(list, item);
}

QStringList Items(const QComboBox* list) {
    QStringList items;
    for (int i = 0; i < list->count(); ++i) items << list->itemText(i);
    return items;
}

MessageLog::MessageLog() {
    // Each message text is kept instead of being shown, until the destructor clears the answerer.
    SetMessageAnswerer([this](const QString& text) { texts_ << text; });
}

MessageLog::~MessageLog() { SetMessageAnswerer({}); }

QStringList MessageLog::Take() {
    QStringList texts;
    texts.swap(texts_);
    return texts;
}

RegistryFile::RegistryFile() {
    std::string pattern = (std::filesystem::temp_directory_path() / "usbqsc-XXXXXX").string();
    // mkdtemp fills in the XXXXXX of `pattern` and creates the folder.
    folder_ = mkdtemp(pattern.data());
    path_ = (folder_ / "registry.db").string();
    std::string error;
    store_ = platform::registry::RegistryStore::Open(path_, &error);
    if (!store_) ADD_FAILURE() << error;
}

RegistryFile::~RegistryFile() {
    // The store is released before the folder is removed, so the database is closed first.
    store_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

}  // namespace usbqsc::testing

#include <QTabWidget>

#include "usbqsc/rules/registry_layout.h"

namespace usbqsc::testing {

std::string UtilityTest::PortKey(int n) const {
    // Port 3 gives "...Class\Ports\0003", which matches the Driver value AddPort writes.
    return std::string(kClassRoot) + "Ports\\000" + std::to_string(n);
}

void UtilityTest::AddPort(int n, const std::string& name) {
    auto& store = file_.Store();
    // The instance key's Driver value names the software key created below, so code that follows
    // Driver finds it.
    store.SetValue(InstanceKeyPath(n), "PORTNAME", platform::registry::Value(name));
    store.SetValue(InstanceKeyPath(n), "Driver",
                   platform::registry::Value("Ports\\000" + std::to_string(n)));
    store.CreateKey(PortKey(n));
}

std::uint32_t UtilityTest::Dword(const std::string& key, const std::string& name) {
    std::uint32_t value = 0;
    // A missing value records a test failure but still returns 0.
    EXPECT_EQ(file_.Store().GetDword(key, name, &value), platform::registry::Status::Ok)
        << key << " " << name;
    return value;
}

bool UtilityTest::Has(const std::string& key, const std::string& name) {
    platform::registry::Value value;
    return file_.Store().GetValue(key, name, &value) == platform::registry::Status::Ok;
}

std::unique_ptr<CUtilityDialog> UtilityTest::Open(platform::registry::RegistryStore* store) {
    // Each start is counted; when `monitor_fails_` is set, the start fails with a reason.
    MonitorStarter starter = [this](QString* reason) {
        ++monitor_starts_;
        if (monitor_fails_) *reason = "usbqsd-monitor was not found";
        return !monitor_fails_;
    };
    // A null `store` means the fixture's own registry file.
    return std::make_unique<CUtilityDialog>(
        UtilityServices{store != nullptr ? *store : file_.Store(), driver_, starter});
}

PropertyPage* UtilityTest::ShowTab(CUtilityDialog& dialog, int tab) {
    dialog.Sheet()->setCurrentIndex(tab);
    return dialog.Page(tab);
}

}  // namespace usbqsc::testing
