// The serial line-driver chip's documented answers, byte for byte, held against every model
// of the adapter: the in-process model on a pseudo-terminal, line-driver-pty (the same as a
// program of its own), and the adapter on the connector of usbqsd's simulated chip (the
// onewire far end, on the virtual clock) - and against what the program makes of them. The
// table below is written from the chip's data sheet alone: where a model merely repeats
// what the program sends and expects, a mistake both share shows here.
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/clock/system_clock.h"
#include "platform/clock/virtual_clock.h"
#include "platform/onewire/hardware/adapter_models/line_driver_model.h"
#include "platform/onewire/hardware/line_driver_commands.h"
#include "platform/onewire/hardware/line_driver_search.h"
#include "platform/onewire/model_registry.h"
#include "platform/onewire/rom_code.h"
#include "platform/usbsim/onewire_line.h"
#include "platform/usbsim/tests/chip_fixture.h"
#include "usbqsd/host/tests/child_process.h"
#include "usbqsd/host/tests/serial_program.h"

namespace {

namespace ow = platform::onewire;
namespace usbsim = platform::usbsim;
using Bytes = std::vector<std::uint8_t>;
using usbqsd::host::testkit::ChildProcess;
using usbqsd::host::testkit::SerialProgram;

// ---- The chip's data sheet ----

constexpr std::uint8_t kTimingByte = 0xC1;  // the first character after power-up
constexpr std::uint8_t kReadRate = 0x0F;    // 0 000 111 1
constexpr std::uint8_t kToDataMode = 0xE1;
constexpr std::uint8_t kEscape = 0xE3;

// Configuration writes 0PPPVVV1 of every parameter, answered 0PPPVVV0; reads 0000PPP1,
// answered 0000VVV0.
struct ParameterCase {
    std::uint8_t write, write_answer, read, read_answer, power_up_answer;
};
constexpr ParameterCase kParameterAnswers[] = {
    {0x17, 0x16, 0x03, 0x06, 0x00},  // pull-down slew rate 011 (1.37 V/µs); 15 V/µs at power-up
    {0x29, 0x28, 0x05, 0x08, 0x08},  // programming pulse 100 (512 µs), as at power-up
    {0x3D, 0x3C, 0x07, 0x0C, 0x08},  // strong pull-up 110; 100 (524 ms) at power-up
    {0x45, 0x44, 0x09, 0x04, 0x00},  // write-1 low time 010 (10 µs); 8 µs at power-up
    {0x5B, 0x5A, 0x0B, 0x0A, 0x00},  // data sample offset 101 (8 µs); 3 µs at power-up
};

// Parameter 7, the UART's rate: the write is answered at the old rate.
struct RateCase {
    int baud;
    std::uint8_t write, write_answer, read_answer;
};
constexpr RateCase kRateAnswers[] = {
    {9600, 0x71, 0x70, 0x00},
    {19200, 0x73, 0x72, 0x02},
    {57600, 0x75, 0x74, 0x04},
    {115200, 0x77, 0x76, 0x06},
};

// The reset answer 110VVVRR: revision VVV = 011, RR the line's answer.
constexpr std::uint8_t kResetPresence = 0xCD;
constexpr std::uint8_t kResetAlarm = 0xCE;
constexpr std::uint8_t kResetNone = 0xCF;
constexpr std::uint8_t kResetShorted = 0xCC;

// The answer of the search accelerator's 16 bytes for a line with the one device `rom`
// when the host leaves every branch at 0: position n has bit 2n clear (the bits read
// differed) and bit 2n + 1 the device's bit.
Bytes AcceleratorAnswer(const ow::Rom& rom) {
    Bytes answer(16, 0);
    for (int n = 0; n < 64; ++n) {
        if (((rom[static_cast<std::size_t>(n / 8)] >> (n % 8)) & 1) != 0) {
            answer[static_cast<std::size_t>(n / 4)] |=
                static_cast<std::uint8_t>(2u << (2 * (n % 4)));
        }
    }
    return answer;
}

// Bytes as hex, for messages.
std::string Hex(const Bytes& bytes) {
    std::ostringstream out;
    for (const std::uint8_t b : bytes) out << std::hex << static_cast<int>(b) << ' ';
    return out.str();
}

int RateReadAnswer(int baud) {
    for (const RateCase& r : kRateAnswers) {
        if (r.baud == baud) return r.read_answer;
    }
    return -1;
}

// What the host sends at a rate, and what the chip answers (bits outside `mask` are not
// documented).
struct Step {
    int baud = 9600;
    Bytes sent;
    Bytes answer;
    std::uint8_t mask = 0xFF;
};
// From power-up; every row ends in command mode.
struct Row {
    std::string what;
    std::vector<Step> steps;
    bool empty_line = false;  // no device on the 1-Wire line
};

std::vector<Row> Table(const ow::Rom& rom) {
    std::vector<Row> rows = {
        {"the timing byte is not carried out", {{9600, {kTimingByte, kReadRate}, {0x00}}}},
        {"a read as the first character only times the host",
         {{9600, {kReadRate, kReadRate}, {0x00}}}},
        {"reset, a device present", {{9600, {kTimingByte, 0xC1}, {kResetPresence}}}},
        {"reset, nobody on the line", {{9600, {kTimingByte, 0xC1}, {kResetNone}}}, true},
        {"one time slot writing 1 on an idle line reads 1", {{9600, {kTimingByte, 0x91}, {0x93}}}},
        {"one time slot writing 0 reads 0", {{9600, {kTimingByte, 0x81}, {0x80}}}},
        {"one time slot at overdrive", {{9600, {kTimingByte, 0x99}, {0x9B}}}},
        {"the accelerator commands and 0xE3 in command mode are not answered",
         {{9600, {kTimingByte, 0xB1, 0xA1, kEscape, kReadRate}, {0x00}}}},
        {"data mode: Read ROM brings the device's ROM",
         {{9600,
           {kTimingByte, 0xC1, kToDataMode, 0x33, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
            kEscape, kReadRate},
           {kResetPresence, 0x33, rom[0], rom[1], rom[2], rom[3], rom[4], rom[5], rom[6], rom[7],
            0x00}}}},
        {"data mode: 0xE3 twice sends 0xE3, 0xE3 and a command goes back to command mode",
         {{9600,
           {kTimingByte, kToDataMode, kEscape, kEscape, kEscape, kReadRate},
           {kEscape, 0x00}}}},
        {"overdrive: a reset at overdrive after Overdrive Skip ROM finds the device",
         {{9600,
           {kTimingByte, 0xC1, kToDataMode, 0x3C, kEscape, 0xC9},
           {kResetPresence, 0x3C, kResetPresence}}}},
        {"the strong pull-up of 16.4 ms, answered when it ends",
         {{9600, {kTimingByte, 0x31, 0xFD}, {0x30, 0xFC}, 0xFC}}},
        {"the programming pulse, answered when it ends",
         {{9600, {kTimingByte, 0xED}, {0xEC}, 0xFC}}},
    };
    Bytes search_sent = {kTimingByte, 0xC1, kToDataMode, 0xF0, kEscape, 0xB1, kToDataMode};
    search_sent.insert(search_sent.end(), 16, 0x00);
    search_sent.insert(search_sent.end(), {kEscape, 0xA1});
    Bytes search_answer = {kResetPresence, 0xF0};
    const Bytes accelerated = AcceleratorAnswer(rom);
    search_answer.insert(search_answer.end(), accelerated.begin(), accelerated.end());
    rows.push_back(
        {"the search accelerator's pass over one device", {{9600, search_sent, search_answer}}});

    Bytes power_up = {kTimingByte};
    Bytes power_up_answer;
    for (const ParameterCase& p : kParameterAnswers) {
        rows.push_back({"parameter write and read " + Hex({p.write}),
                        {{9600, {kTimingByte, p.write, p.read}, {p.write_answer, p.read_answer}}}});
        power_up.push_back(p.read);
        power_up_answer.push_back(p.power_up_answer);
    }
    power_up.push_back(kReadRate);
    power_up_answer.push_back(0x00);
    rows.push_back({"every parameter at its power-up value", {{9600, power_up, power_up_answer}}});
    for (const RateCase& r : kRateAnswers) {
        rows.push_back({"rate " + std::to_string(r.baud),
                        {{9600, {kTimingByte, r.write}, {r.write_answer}},
                         {r.baud, {kReadRate}, {r.read_answer}}}});
    }
    return rows;
}

// ---- The models, as a host reaches them ----

// The DS1923 that line-driver-pty --emulate=ds1923 puts on its line.
std::shared_ptr<ow::DeviceModel> Logger() {
    ow::RegisterBuiltInModels();
    return ow::CreateDeviceModel(
        "ds1923",
        {.clock = &platform::SystemClock::Instance(), .index = 0, .speed = 1.0, .state_file = {}});
}

class Adapter {
public:
    virtual ~Adapter() = default;
    virtual void SetBaud(int baud) = 0;
    virtual void Send(const Bytes& bytes) = 0;
    // Up to `count` bytes; fewer when no more come.
    virtual Bytes Read(std::size_t count) = 0;
    // DTR and RTS drop for longer than the adapter bridges, and come back; the host is at
    // 9600 baud again.
    virtual void PowerCycle() = 0;
    // Takes the DS1923 off the 1-Wire line or puts it back; false where the line is
    // another process's.
    virtual bool EmptyLine(bool empty) = 0;
};

// A pseudo-terminal of a model, opened as a program opens a serial port (with HUPCL, as a
// serial port has by default).
class PtyAdapter : public Adapter {
public:
    void Open(const std::filesystem::path& device) {
        device_ = device;
        program_ = std::make_unique<SerialProgram>(device_);
        ASSERT_GE(program_->Fd(), 0);
        termios settings{};
        ::tcgetattr(program_->Fd(), &settings);
        settings.c_cflag |= HUPCL;
        ::tcsetattr(program_->Fd(), TCSANOW, &settings);
        SetBaud(9600);
    }
    void SetBaud(int baud) override { ASSERT_TRUE(program_->SetLine(static_cast<unsigned>(baud))); }
    void Send(const Bytes& bytes) override { ASSERT_TRUE(program_->Write(bytes, kAnswerMs)); }
    Bytes Read(std::size_t count) override { return program_->Read(count, kAnswerMs); }
    void PowerCycle() override {
        program_.reset();
        Open(device_);
    }

private:
    static constexpr int kAnswerMs = 10000;  // the machine may be busy
    std::filesystem::path device_;
    std::unique_ptr<SerialProgram> program_;
};

// A 1-Wire line of the test's own, with the DS1923 on it or not.
struct OwnLine {
    OwnLine() { line->Attach(logger); }
    bool Empty(bool empty) {
        if (empty) {
            line->Detach(logger.get());
        } else {
            line->Attach(logger);
        }
        return true;
    }

    std::shared_ptr<ow::DeviceModel> logger = Logger();
    std::shared_ptr<ow::EmulatedLine> line = std::make_shared<ow::EmulatedLine>();
};

class InProcessModel final : public PtyAdapter {
public:
    InProcessModel() { Open(model_.SlavePath()); }
    bool EmptyLine(bool empty) override { return own_.Empty(empty); }

private:
    OwnLine own_;
    ow::adapter_models::LineDriverModel model_{own_.line};
};

class ProcessModel final : public PtyAdapter {
public:
    ProcessModel()
        : child_(LINE_DRIVER_PTY_PATH, {"--emulate=ds1923"},
                 std::filesystem::path(::testing::TempDir()) /
                     ("line_driver_pty_" + std::to_string(::getpid()))) {
        std::string pty;
        usbqsd::host::testkit::WaitUntil(60000, [&] {
            std::istringstream(child_.Out()) >> pty;
            return !pty.empty();
        });
        Open(pty);
    }
    ~ProcessModel() override { child_.Signal(SIGTERM); }
    bool EmptyLine(bool empty) override { return !empty; }

private:
    ChildProcess child_;
};

// The adapter on UART 1 of a simulated chip on a manual virtual clock, reached through the
// chip's vendor requests and bulk pipes as the driver reaches it.
class FarEnd final : public Adapter {
public:
    static constexpr int kUart = 1;
    static constexpr std::uint8_t kDtrRts = 0x03;

    FarEnd() {
        chip_.Control({0x00, 9, 1, 0, 0});  // SET_CONFIGURATION
        SetBaud(9600);
        Mcr(kDtrRts);
    }
    void SetBaud(int baud) override {
        const auto divisor = static_cast<std::uint16_t>(115200 / baud);
        Register(3, 0x83);
        Register(0, static_cast<std::uint8_t>(divisor));
        Register(1, static_cast<std::uint8_t>(divisor >> 8));
        Register(3, 0x03);  // 8N1
    }
    void Send(const Bytes& bytes) override {
        for (std::size_t sent = 0; sent < bytes.size();) {
            const auto result =
                chip_.BulkOut(usbsim::chip::BulkOutEndpoint(kUart), std::span(bytes).subspan(sent));
            sent += result.status == usbsim::UsbStatus::Ok ? result.length : 0;
            clock_.Advance(1);
        }
    }
    Bytes Read(std::size_t count) override {
        Bytes got;
        for (int ms = 0; got.size() < count && ms < kAnswerMs; ++ms) {
            const auto result =
                chip_.BulkIn(usbsim::chip::BulkInEndpoint(kUart), count - got.size());
            got.insert(got.end(), result.data.begin(), result.data.end());
            clock_.Advance(1);
        }
        return got;
    }
    void PowerCycle() override { DropLines(usbsim::OneWireLine::kHoldUpMs * 2); }
    bool EmptyLine(bool empty) override { return own_.Empty(empty); }

    // DTR and RTS low for `ms`; the host back at 9600 baud.
    void DropLines(int ms) {
        Mcr(0);
        clock_.Advance(ms);
        Mcr(kDtrRts);
        SetBaud(9600);
    }
    // A break of `ms` on the line.
    void Break(int ms) {
        Register(3, 0x43);
        clock_.Advance(ms);
        Register(3, 0x03);
    }

private:
    static constexpr int kAnswerMs = 3000;  // of the virtual clock: the longest pulse and more
    void Register(int reg, std::uint8_t value) {
        ASSERT_EQ(chip_.Control(usbsim::testing::UartWriteRequest(kUart, reg, value)).status,
                  usbsim::UsbStatus::Ok);
    }
    void Mcr(std::uint8_t value) { Register(4, value); }

    platform::VirtualClock clock_{platform::VirtualClock::Mode::Manual};
    usbsim::BridgeChip chip_{clock_};
    OwnLine own_;
    usbsim::OneWireLine adapter_{chip_, kUart, own_.line};
};

enum class Kind { InProcess, Process, FarEnd };

std::unique_ptr<Adapter> Make(Kind kind) {
    switch (kind) {
        case Kind::InProcess:
            return std::make_unique<InProcessModel>();
        case Kind::Process:
            return std::make_unique<ProcessModel>();
        case Kind::FarEnd:
            return std::make_unique<FarEnd>();
    }
    return nullptr;
}

// Sends the steps and compares the answers; a rate read at the end shows that nothing
// more was answered.
void Exchange(Adapter& adapter, const std::vector<Step>& steps) {
    for (const Step& step : steps) {
        adapter.SetBaud(step.baud);
        adapter.Send(step.sent);
        Bytes got = adapter.Read(step.answer.size());
        Bytes expected = step.answer;
        for (std::uint8_t& b : got) b &= step.mask;
        for (std::uint8_t& b : expected) b &= step.mask;
        EXPECT_EQ(Hex(got), Hex(expected)) << "sent " << Hex(step.sent) << "at " << step.baud;
    }
    adapter.Send({kReadRate});
    EXPECT_EQ(Hex(adapter.Read(1)),
              Hex({static_cast<std::uint8_t>(RateReadAnswer(steps.back().baud))}))
        << "answered more than documented";
}

class LineDriverTable : public ::testing::TestWithParam<Kind> {
protected:
    std::unique_ptr<Adapter> adapter_ = Make(GetParam());
};

TEST_P(LineDriverTable, EveryModelAnswersAsTheChipIsDocumented) {
    for (const Row& row : Table(Logger()->RomCode())) {
        SCOPED_TRACE(row.what);
        if (!adapter_->EmptyLine(row.empty_line)) continue;
        adapter_->PowerCycle();
        Exchange(*adapter_, row.steps);
    }
}

TEST_P(LineDriverTable, PowerLossBringsTheChipBackTo9600AndItsTimingByte) {
    Exchange(*adapter_,
             {{9600, {kTimingByte, 0x77}, {0x76}}, {115200, {0x17, 0x03}, {0x16, 0x06}}});
    adapter_->PowerCycle();
    Exchange(*adapter_, {{9600, {kTimingByte, 0x03}, {0x00}}});
}

INSTANTIATE_TEST_SUITE_P(Models, LineDriverTable,
                         ::testing::Values(Kind::InProcess, Kind::Process, Kind::FarEnd),
                         [](const auto& info) {
                             switch (info.param) {
                                 case Kind::InProcess:
                                     return "InProcess";
                                 case Kind::Process:
                                     return "LineDriverPty";
                                 case Kind::FarEnd:
                                     return "OneWireFarEnd";
                             }
                             return "";
                         });

// What the adapter on a UART's connector sees of its host beyond characters: the modem
// lines that feed it and breaks.
TEST(LineDriverFarEnd, ABreakResetsTheChipAndADipShorterThanItBridgesDoesNot) {
    FarEnd adapter;
    Exchange(adapter, {{9600, {kTimingByte, 0x77}, {0x76}}, {115200, {kReadRate}, {0x06}}});
    adapter.DropLines(usbsim::OneWireLine::kHoldUpMs - 2);  // bridged: still at 115200
    Exchange(adapter, {{115200, {kReadRate}, {0x06}}});
    adapter.Break(2);
    Exchange(adapter, {{9600, {kTimingByte, 0x45, 0x09}, {0x44, 0x04}}});
}

// The program's reading of the same answers.
TEST(LineDriverProgram, ReadsEveryDocumentedAnswerAsTheChipMeansIt) {
    using namespace ow::line_driver;
    EXPECT_EQ(ReadOf(kRateParameter), kReadRate);
    for (const RateCase& documented : kRateAnswers) {
        SCOPED_TRACE(documented.baud);
        const auto rate = std::ranges::find(ow::line_driver::kRates, documented.baud, &Rate::baud);
        ASSERT_NE(rate, ow::line_driver::kRates.end());
        EXPECT_EQ(RateWrite(*rate), documented.write);
        EXPECT_EQ(WriteAnswer(RateWrite(*rate)), documented.write_answer);
        EXPECT_EQ(ReadAnswer(rate->value), documented.read_answer);
    }
    // The parameters the program sets, with the answers it waits for.
    for (const std::uint8_t sent : {kPulldownSlewRate, kWriteOneLowTime, kSampleOffset}) {
        const auto documented = std::ranges::find(kParameterAnswers, sent, &ParameterCase::write);
        ASSERT_NE(documented, std::end(kParameterAnswers)) << static_cast<int>(sent);
        EXPECT_EQ(WriteAnswer(sent), documented->write_answer);
    }

    EXPECT_EQ(ResetResult(kResetPresence), ow::LineReset::Presence);
    EXPECT_EQ(ResetResult(kResetAlarm), ow::LineReset::Presence);
    EXPECT_EQ(ResetResult(kResetNone), ow::LineReset::NoPresence);
    EXPECT_EQ(ResetResult(kResetShorted), ow::LineReset::Shorted);
    EXPECT_FALSE(ResetResult(0x16).has_value()) << "a configuration answer is no reset answer";

    EXPECT_EQ(kBitOne, 0x91);
    EXPECT_TRUE(IsBitAnswer(kBitOne, 0x93));
    EXPECT_TRUE(IsBitAnswer(kBitOne, 0x90)) << "a device held the line low";
    EXPECT_FALSE(IsBitAnswer(kBitOne, kResetPresence));

    // One device, every branch left at 0; and two that disagree at position 5 (bit 4).
    const ow::Rom rom = Logger()->RomCode();
    int last_zero = -1;
    EXPECT_EQ(SearchRequest(rom, 0), SearchBytes{});
    Bytes answer = AcceleratorAnswer(rom);
    SearchBytes slots{};
    std::copy(answer.begin(), answer.end(), slots.begin());
    EXPECT_EQ(SearchResult(slots, last_zero), rom);
    EXPECT_EQ(last_zero, 0);
    ow::Rom zero_at_4 = rom;
    zero_at_4[0] &= static_cast<std::uint8_t>(~0x10);
    answer = AcceleratorAnswer(zero_at_4);
    answer[1] |= 0x01;  // position 4: both bits read 0
    std::copy(answer.begin(), answer.end(), slots.begin());
    EXPECT_EQ(SearchResult(slots, last_zero), zero_at_4);
    EXPECT_EQ(last_zero, 5);
    // The next pass takes the 1 branch there.
    EXPECT_EQ(SearchRequest(zero_at_4, 5)[1] & 0x02, 0x02);
}

}  // namespace
