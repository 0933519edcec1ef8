// The application object of the utility's window tests, made once before the first test
// (on the offscreen platform that the test harness chooses).
#include <gtest/gtest.h>

#include <QApplication>

namespace usbqsc::testing {
namespace {

class Application final : public ::testing::Environment {
public:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "usbqsc_test";
        static char* argv[] = {name, nullptr};
        application_ = new QApplication(argc, argv);
    }
    void TearDown() override { delete application_; }

private:
    QApplication* application_ = nullptr;
};

[[maybe_unused]] const auto* const kRegistered =
    ::testing::AddGlobalTestEnvironment(new Application);

}  // namespace
}  // namespace usbqsc::testing
