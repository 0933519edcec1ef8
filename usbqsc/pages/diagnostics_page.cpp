/*
 * Runs internal and external loopback tests on the port named in state_.SelectedPortName, and
 * keeps the driver's debug level as a DWORD under the enumerator key. A test opens the port
 * through the driver connection's communications API. It then runs on a worker thread while a
 * local event loop keeps the window serving events. Progress text reaches the status label through
 * queued calls. set_busy_, when given, brackets the same span for the rest of the window.
 */
#include "usbqsc/pages/diagnostics_page.h"

#include <QButtonGroup>
#include <QEventLoop>
#include <QGridLayout>
#include <QGroupBox>
#include <QVBoxLayout>
#include <thread>

#include "usbqsc/pages/message_box.h"
#include "usbqsc/pages/page_controls.h"
#include "usbqsc/rules/registry_key.h"
#include "usbqsc/rules/registry_layout.h"

namespace usbqsc {

namespace {

constexpr char kDebugLevel[] = "DebugLevel";
constexpr char kResultCaption[] = "TEST RESULT";

// The minimum width fits the longest result text plus 24, so the label doesn't grow when its text
// changes.
QLabel* MakeResult(int id, QWidget* parent) {
    QLabel* result = MakeText(kResultCaption, id, parent);
    result->setAlignment(Qt::AlignCenter);
    result->setFrameShape(QFrame::StyledPanel);
    result->setMinimumWidth(result->fontMetrics().horizontalAdvance("TEST CANCELLED") + 24);
    return result;
}

}  // namespace

CDiagnostics::CDiagnostics(UtilityState& state, UtilityServices& services,
                           std::function<void(bool busy)> set_busy, QWidget* parent)
    : PropertyPage(state, services, parent), set_busy_(std::move(set_busy)) {}

void CDiagnostics::OnInitDialog() {
    internal_ = MakeButton("&Test Internal LoopBack", 1000, this);
    internal_result_ = MakeResult(1001, this);
    external_ = MakeButton("Test &External LoopBack", 1008, this);
    external_result_ = MakeResult(1009, this);
    status_ = MakeText(QString(), 1002, this);
    status_->setWordWrap(true);
    status_->setAlignment(Qt::AlignCenter);
    status_->setMinimumHeight(status_->fontMetrics().lineSpacing() * 2);
    log_events_ = MakeCheck("Log Debug Events", 1003, this);

    auto* level_box = new QGroupBox("Debug Level", this);
    levels_ = new QButtonGroup(this);
    auto* level_column = new QVBoxLayout(level_box);
    // Button ids are the level values, so the display order Trace, Warn, Error, None maps to 3, 1,
    // 2, 0, and idClicked delivers the level; the counter gives the control ids in display order.
    const std::pair<const char*, int> radios[] = {{"Trace", 3}, {"Warn", 1}, {"Error", 2}, {"None", 0}};
    int id = 1004;
    for (const auto& [text, level] : radios) {
        QRadioButton* radio = MakeRadio(text, id++, level_box);
        levels_->addButton(radio, level);
        level_column->addWidget(radio);
    }

    auto* tests = new QGridLayout;
    tests->setHorizontalSpacing(16);
    tests->setVerticalSpacing(12);
    tests->addWidget(internal_, 0, 0);
    tests->addWidget(internal_result_, 0, 1);
    tests->addWidget(external_, 1, 0);
    tests->addWidget(external_result_, 1, 1);

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(24, 20, 24, 16);
    page->addLayout(tests);
    page->addSpacing(8);
    page->addWidget(status_);
    page->addSpacing(8);
    page->addWidget(log_events_);
    page->addWidget(level_box);
    page->addStretch(1);

    connect(internal_, &QPushButton::clicked, this,
            [this] { RunLoopbackTest(LoopbackKind::Internal); });
    connect(external_, &QPushButton::clicked, this,
            [this] { RunLoopbackTest(LoopbackKind::External); });
    connect(levels_, &QButtonGroup::idClicked, this,
            [this](int level) { OnDebugLevel(static_cast<std::uint32_t>(level)); });
    connect(log_events_, &QCheckBox::clicked, this, [this] { OnLogDebugEvents(); });

    LoadDebugLevel();
    if (!services_.driver.Reachable()) status_->setText(kNotConnected);
}

// registry_error_ is set either by ReadWithDefault failing to write the default 0, or by the key
// not opening. On error, "None" (0) is selected; without ports, nothing is selected; otherwise
// levels 0 to 3 select their radio. Any higher level, for example 5, selects nothing and asks for
// a choice.
void CDiagnostics::LoadDebugLevel() {
    std::uint32_t level = 0;
    if (auto key = RegistryKey::Open(services_.registry, kEnumeratorKey)) {
        level = key->ReadWithDefault(kDebugLevel, 0, &registry_error_);
    } else {
        registry_error_ = true;
    }
    if (registry_error_) {
        status_->setText(kRegistryCorrupted);
        SelectDebugLevel(0);
    } else if (!state_.PortsPresent) {
        SelectDebugLevel(-1);
    } else if (level <= 3) {
        SelectDebugLevel(static_cast<int>(level));
    } else {
        SelectDebugLevel(-1);
        ShowMessage(this, "Select Debug Level");
    }
}

// Exclusivity is lifted so that -1 can leave every radio unchecked.
void CDiagnostics::SelectDebugLevel(int level) {
    levels_->setExclusive(false);
    for (QAbstractButton* radio : levels_->buttons()) radio->setChecked(levels_->id(radio) == level);
    levels_->setExclusive(true);
}

// Each click writes the level at once; without ports it is ignored, and a failed write goes to the
// status label.
void CDiagnostics::OnDebugLevel(std::uint32_t level) {
    if (!state_.PortsPresent) return;
    auto key = RegistryKey::Open(services_.registry, kEnumeratorKey);
    if (!key || !key->SetDword(kDebugLevel, level)) status_->setText(kRegistryCorrupted);
}

// Only checking the box starts the monitor; unchecking it does nothing. Without a start_monitor
// service, the message shows an empty reason.
void CDiagnostics::OnLogDebugEvents() {
    if (!state_.PortsPresent || !log_events_->isChecked()) return;
    QString reason;
    if (!services_.start_monitor || !services_.start_monitor(&reason)) {
        status_->setText("The debug monitor could not be started: " + reason);
    }
}

void CDiagnostics::RunLoopbackTest(LoopbackKind kind) {
    QLabel* result = kind == LoopbackKind::Internal ? internal_result_ : external_result_;
    // The external test first waits on this prompt, so the loopback device can be connected before
    // the port is opened.
    if (kind == LoopbackKind::External) {
        ShowMessage(this, "Please make sure the loopback device is connected!");
    }
    platform::commapi::CommApi* comm = services_.driver.Comm();
    if (comm == nullptr) {
        status_->setText(kNotConnected);
        result->setText("TEST CANCELLED");
        return;
    }
    LoopbackTest test(*comm, kind);
    if (!test.Open(state_.SelectedPortName)) {
        status_->setText(kNotConnected);
        result->setText("TEST CANCELLED");
        return;
    }
    status_->clear();
    result->setText("TESTING...");
    bool passed = false;
    RunServingWindow([&] {
        // The callback runs on the worker thread; each step text is copied into a QString and
        // posted queued, so the label is set on the page's thread.
        passed = test.Run([this](const char* text) {
            QMetaObject::invokeMethod(
                this, [this, step = QString::fromLatin1(text)] { status_->setText(step); },
                Qt::QueuedConnection);
        });
    });
    // By now the worker has been joined, so `passed` holds the test's result.
    result->setText(passed ? "PASS" : "FAIL");
}

// Every input that could start another test or a registry write is disabled, including each level
// radio.
void CDiagnostics::RunServingWindow(const std::function<void()>& work) {
    QList<QWidget*> inputs = {internal_, external_, log_events_};
    for (QAbstractButton* radio : levels_->buttons()) inputs.append(radio);
    for (QWidget* input : inputs) input->setEnabled(false);
    if (set_busy_) set_busy_(true);
    QEventLoop loop;
    {
        // The quit is posted queued, so it runs in the loop's thread, and it still takes effect if
        // the work ends before exec starts.
        std::jthread worker([&] {
            work();
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        });
        loop.exec();
    }
    // Leaving the block joins the jthread, so the work and everything it captured by reference are
    // finished before input comes back.
    if (set_busy_) set_busy_(false);
    for (QWidget* input : inputs) input->setEnabled(true);
}

}  // namespace usbqsc
