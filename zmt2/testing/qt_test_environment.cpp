#include "zmt2/testing/qt_test_environment.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QTimer>
#include <atomic>
#include <memory>
#include <thread>

namespace zmt2::testing {
namespace {

class QtEnvironment final : public ::testing::Environment {
public:
    void SetUp() override { application_ = std::make_unique<QApplication>(argc_, argv_); }
    void TearDown() override { application_.reset(); }

private:
    int argc_ = 1;
    char name_[10] = "zmt2_test";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QApplication> application_;
};

[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace

void RunWorkerServingEvents(const std::function<void()>& work) {
    std::atomic<bool> finished{false};
    std::jthread worker([&] {
        work();
        finished = true;
        // Wakes the event loop below, which may be waiting for events.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [] {}, Qt::QueuedConnection);
    });
    while (!finished) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

bool ServeEventsUntil(const std::function<bool()>& done, int max_rounds) {
    // The timer wakes the loop should no event come, so that the rounds run out.
    QTimer wake;
    wake.start(10);
    for (int round = 0; round < max_rounds; ++round) {
        if (done()) return true;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return done();
}

}  // namespace zmt2::testing
