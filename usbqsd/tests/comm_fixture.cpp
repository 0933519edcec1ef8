/*
 * Sets up each communications test by plugging an adapter, taking its ports, and building the
 * communications API over the machine's serial port manager. Ports can then be opened as manager
 * records, which stay open until tear-down, or as API handles by name.
 */
#include "usbqsd/tests/comm_fixture.h"

namespace usbqsd::testing {

void CommTest::SetUp() {
    adapter_ = PlugAdapter();
    ports_ = Ports(adapter_);
    api_ = std::make_unique<platform::commapi::PortManagerCommApi>(Manager());
}

void CommTest::TearDown() {
    // Both the API and the records were obtained from the manager, so they are released before the
    // base tear-down runs.
    api_.reset();
    records_.clear();
    DriverTest::TearDown();
}

platform::vcomm::Port& CommTest::OpenRecord(int index) {
    records_.push_back(Manager().Open(Name(index)));
    EXPECT_NE(records_.back(), nullptr);
    return *records_.back();
}

platform::commapi::HANDLE CommTest::OpenFile(int index) {
    platform::commapi::HANDLE file = api_->CreateFile("\\\\.\\" + Name(index));
    EXPECT_NE(file, platform::commapi::INVALID_HANDLE_VALUE);
    return file;
}

}  // namespace usbqsd::testing
