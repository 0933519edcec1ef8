// Ports published as pseudo-terminals, in this process on the driver machine in real time:
// termios settings become the chip's register sequences, and the port is lent to another
// user only while no program has its link open.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>

#include "platform/clock/system_clock.h"
#include "platform/ptyports/port_publisher.h"
#include "platform/tty/termios2.h"
#include "platform/usbsim/bridge_chip.h"
#include "usbqsd/host/tests/child_process.h"
#include "usbqsd/host/tests/serial_program.h"
#include "usbqsd/machine/driver_machine.h"

namespace usbqsd::host::testkit {
namespace {

namespace fs = std::filesystem;
using platform::usbsim::RegisterAccess;
using platform::usbsim::UartWrite;

constexpr int kLong = 60000;  // generous: the machine may be loaded

class PtyPublicationTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::remove_all(run_dir_);
        fs::create_directories(run_dir_);
        machine_.Kernel().RunInRealTime();
        chip_.AttachLoopbackPlug(1);
        machine_.Plug(chip_);
        publisher_ = std::make_unique<platform::ptyports::PortPublisher>(
            machine_.Ports(), platform::ptyports::PublishOptions{
                                  .run_dir = run_dir_, .log = [this](const std::string& line) {
                                      std::lock_guard lock(log_mutex_);
                                      log_ += line + "\n";
                                  }});
        publisher_->PublishOnly({"COM1", "COM2"});
        // Opened in the driver, then published: the chip runs the pseudo-terminal's line.
        ASSERT_TRUE(WaitUntil(kLong, [&] {
            return fs::exists(run_dir_ / "COM1") && fs::exists(run_dir_ / "COM2") &&
                   machine_.Ports().IsOpen("COM1") && chip_.PeekUart(1).baud == 9600;
        }));
    }
    void TearDown() override {
        publisher_.reset();
        EXPECT_EQ(machine_.Shutdown(), STATUS_SUCCESS);
        EXPECT_EQ(machine_.LeakReport(), "");
        fs::remove_all(run_dir_);
    }

    // The UART 1 writes since the trace was cleared.
    std::vector<RegisterAccess> UartWrites() const {
        std::vector<RegisterAccess> writes;
        for (const RegisterAccess& access : chip_.Trace()) {
            if (access.uart == 1 && access.op == RegisterAccess::Op::Write)
                writes.push_back(access);
        }
        return writes;
    }
    std::string Log() {
        std::lock_guard lock(log_mutex_);
        return log_;
    }

    const fs::path run_dir_ =
        fs::temp_directory_path() / ("usbqsd_pty_" + std::to_string(::getpid()));
    std::unique_ptr<platform::registry::RegistryStore> store_ =
        platform::registry::RegistryStore::OpenInMemory();
    DriverMachine machine_{platform::SystemClock::Instance(), *store_};
    platform::usbsim::BridgeChip chip_{platform::SystemClock::Instance()};
    std::unique_ptr<platform::ptyports::PortPublisher> publisher_;
    std::mutex log_mutex_;
    std::string log_;
};

// The divisor latch programmed for `divisor` under line control `lcr`: the tail of the
// designed rate steps.
std::vector<RegisterAccess> DivisorSteps(std::uint8_t lcr, std::uint16_t divisor) {
    return {UartWrite(1, 3, static_cast<std::uint8_t>(lcr | 0x80)),
            UartWrite(1, 0, static_cast<std::uint8_t>(divisor)),
            UartWrite(1, 1, static_cast<std::uint8_t>(divisor >> 8)), UartWrite(1, 3, lcr)};
}

bool Contains(const std::vector<RegisterAccess>& trace, const std::vector<RegisterAccess>& steps) {
    return std::search(trace.begin(), trace.end(), steps.begin(), steps.end()) != trace.end();
}

TEST_F(PtyPublicationTest, TermiosSettingsReachTheChipAsTheDesignedRegisterSequences) {
    SerialProgram program(run_dir_ / "COM1");
    ASSERT_GE(program.Fd(), 0);

    ASSERT_TRUE(program.SetLine(115200));
    ASSERT_TRUE(WaitUntil(kLong, [&] { return chip_.PeekUart(1).baud == 115200; }));
    chip_.ClearTrace();
    ASSERT_TRUE(program.SetLine(9600, 8, 'N', 1));
    EXPECT_TRUE(WaitUntil(kLong, [&] { return Contains(UartWrites(), DivisorSteps(0x03, 12)); }));
    EXPECT_EQ(chip_.PeekUart(1).baud, 9600u);

    // 7E2 as far as the pseudo-terminal keeps it: Linux keeps the stop bits, but may force
    // 8 data bits without parity.
    chip_.ClearTrace();
    ASSERT_TRUE(program.SetLine(115200, 7, 'E', 2));
    platform::tty::Termios2 kept;
    ASSERT_TRUE(platform::tty::GetTermios2(program.Fd(), kept));
    const bool seven_even = (kept.cflag & CSIZE) == CS7 && (kept.cflag & PARENB) != 0;
    const std::uint8_t lcr = seven_even ? 0x1E : 0x07;
    EXPECT_TRUE(WaitUntil(kLong, [&] { return Contains(UartWrites(), DivisorSteps(lcr, 1)); }));
    const auto line = chip_.PeekUart(1);
    EXPECT_EQ(line.baud, 115200u);
    EXPECT_EQ(line.stop_half_bits, 4);

    // Unchanged settings leave the chip alone.
    chip_.ClearTrace();
    ASSERT_TRUE(program.SetLine(115200, 7, 'E', 2));
    const std::uint8_t hello[] = {'h', 'i'};
    ASSERT_TRUE(program.Write(hello, kLong));
    EXPECT_EQ(program.Read(2, kLong), std::vector<std::uint8_t>(hello, hello + 2));
    for (const RegisterAccess& access : UartWrites()) EXPECT_NE(access.reg, 3) << "no LCR write";

    // A rate the chip does not offer is refused; the port keeps its line.
    ASSERT_TRUE(program.SetLine(250000));
    EXPECT_TRUE(WaitUntil(kLong, [&] { return Log().find("refused") != std::string::npos; }));
    EXPECT_EQ(chip_.PeekUart(1).baud, 115200u);
}

// Two programs that set their lines at the same moment: each port's settings are programmed
// on its own thread, and the two ports share the chip's clock select register (a field
// each); neither may lose the other's field.
TEST_F(PtyPublicationTest, PortsSetUpAtOnceKeepEachOthersClockSelection) {
    SerialProgram one(run_dir_ / "COM1"), two(run_dir_ / "COM2");
    ASSERT_GE(one.Fd(), 0);
    ASSERT_GE(two.Fd(), 0);
    ASSERT_TRUE(one.SetLine(6000000));
    ASSERT_TRUE(two.SetLine(6000000));
    // The divisor (1 at 6 Mbit/s) is written after the clock selection.
    ASSERT_TRUE(
        WaitUntil(kLong, [&] { return chip_.PeekUart(1).dll == 1 && chip_.PeekUart(2).dll == 1; }));
    EXPECT_EQ(chip_.PeekUart(1).baud, 6000000u);
    EXPECT_EQ(chip_.PeekUart(2).baud, 6000000u);
}

// As on a serial port: the last close of the link drops DTR and RTS when the program's
// settings have HUPCL (as they have from the start), the next open raises them; without
// HUPCL they stay.
TEST_F(PtyPublicationTest, TheLastCloseDropsDtrAndRtsWithHupclAndTheNextOpenRaisesThem) {
    constexpr std::uint8_t kDtrRts = 0x03;  // MCR
    const auto lines = [&] { return chip_.PeekUart(1).mcr & kDtrRts; };
    const std::uint8_t hello[] = {'h', 'i'};
    const auto round_trip = [&](SerialProgram& program) {  // through the loopback plug
        ASSERT_TRUE(program.Write(hello, kLong));
        EXPECT_EQ(program.Read(2, kLong), std::vector<std::uint8_t>(hello, hello + 2));
    };
    EXPECT_EQ(lines(), kDtrRts) << "opened by the host";
    {
        SerialProgram program(run_dir_ / "COM1");
        ASSERT_GE(program.Fd(), 0);
        round_trip(program);
    }
    EXPECT_TRUE(WaitUntil(kLong, [&] { return lines() == 0; }));
    {
        SerialProgram program(run_dir_ / "COM1");
        EXPECT_TRUE(WaitUntil(kLong, [&] { return lines() == kDtrRts; }));
        round_trip(program);
        termios settings{};
        ASSERT_EQ(::tcgetattr(program.Fd(), &settings), 0);
        settings.c_cflag &= ~static_cast<tcflag_t>(HUPCL);
        ASSERT_EQ(::tcsetattr(program.Fd(), TCSANOW, &settings), 0);
        chip_.ClearTrace();
    }
    // Lent, the port is closed in the driver, which drops both lines at once: the only
    // write of the modem control register after the program's close.
    EXPECT_TRUE(WaitUntil(
        kLong, [&] { return publisher_->Lend("COM1") == platform::ptyports::LendResult::Lent; }));
    int mcr_writes = 0;
    for (const RegisterAccess& access : UartWrites()) mcr_writes += access.reg == 4 ? 1 : 0;
    EXPECT_EQ(mcr_writes, 1);
    publisher_->Return("COM1");
}

TEST_F(PtyPublicationTest, APortIsLentOnlyWhileNoProgramHasItsLinkOpen) {
    using platform::ptyports::LendResult;
    {
        SerialProgram program(run_dir_ / "COM2");
        ASSERT_GE(program.Fd(), 0);
        ASSERT_TRUE(
            WaitUntil(kLong, [&] { return publisher_->Lend("COM2") == LendResult::InUse; }));
    }
    EXPECT_TRUE(WaitUntil(kLong, [&] { return publisher_->Lend("COM2") == LendResult::Lent; }));
    EXPECT_FALSE(machine_.Ports().IsOpen("COM2"));
    {
        auto borrowed = machine_.Ports().Open("COM2");
        ASSERT_NE(borrowed, nullptr);
        // A program that opens the link meanwhile is hung up.
        SerialProgram program(run_dir_ / "COM2");
        EXPECT_TRUE(program.SeesHangUp(kLong));
    }
    publisher_->Return("COM2");
    EXPECT_TRUE(WaitUntil(kLong, [&] { return machine_.Ports().IsOpen("COM2"); }));
    EXPECT_EQ(publisher_->Lend("COM9"), LendResult::Gone);
}

}  // namespace
}  // namespace usbqsd::host::testkit
