#include "usbqsd/tests/comm_fixture.h"

namespace usbqsd::testing {

void CommTest::SetUp() {
    adapter_ = PlugAdapter();
    ports_ = Ports(adapter_);
    manager_ = std::make_unique<platform::vcomm::PortManager>(*kernel_, "USBQSD");
    api_ = std::make_unique<platform::commapi::PortManagerCommApi>(*manager_);
}

void CommTest::TearDown() {
    api_.reset();
    records_.clear();
    manager_.reset();
    DriverTest::TearDown();
}

platform::vcomm::Port& CommTest::OpenRecord(int index) {
    records_.push_back(manager_->Open(Name(index)));
    EXPECT_NE(records_.back(), nullptr);
    return *records_.back();
}

platform::commapi::HANDLE CommTest::OpenFile(int index) {
    platform::commapi::HANDLE file = api_->CreateFile("\\\\.\\" + Name(index));
    EXPECT_NE(file, platform::commapi::INVALID_HANDLE_VALUE);
    return file;
}

}  // namespace usbqsd::testing
