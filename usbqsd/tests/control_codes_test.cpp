// The configuration utility's control codes on an open port: modem control and status,
// the test value, renaming; and every malformed request refused without a change.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/usbsim/register_trace.h"
#include "usbqsd/portfns.h"
#include "usbqsd/tests/comm_fixture.h"

namespace usbqsd::testing {
namespace {

using namespace platform::commapi;
using platform::commapi::HANDLE;
using platform::usbsim::UartWrite;

// A COM name as the utility sends it: UTF-16 in a 7-unit buffer (14 bytes).
std::vector<WCHAR> WideName(const std::string& name, size_t units = kPortNameUnits) {
    // Each char is widened as it stands. Names longer than units are cut, and shorter ones are
    // padded with zeros, so "COM12" fills 5 of the 7 units.
    std::vector<WCHAR> wide(units, 0);
    for (size_t i = 0; i < name.size() && i < units; ++i) wide[i] = static_cast<WCHAR>(name[i]);
    return wide;
}

class ControlCodesTest : public CommTest {};

TEST_F(ControlCodesTest, ModemControlAndStatusCodes) {
    HANDLE file = OpenFile(0);
    DWORD value = 0xFFFF;
    DWORD returned = 0;
    ASSERT_TRUE(
        api_->DeviceIoControl(file, IOCTL_SERIAL_GET_MCR, nullptr, 0, &value, 4, &returned));
    EXPECT_EQ(value, 0u);  // nothing written synchronously yet
    EXPECT_EQ(returned, 4u);

    Chip().ClearTrace();
    const DWORD loop = 0x11B;  // only the low byte counts: loop, OUT2, RTS, DTR
    ASSERT_TRUE(api_->DeviceIoControl(file, IOCTL_SERIAL_SET_MCR, &loop, 4, nullptr, 0, &returned));
    // The first traced access must be the write to register 4, the MCR, carrying only the low byte
    // 0x1B.
    EXPECT_EQ(Chip().Trace().front(), UartWrite(Uart(0), 4, 0x1B));
    ASSERT_TRUE(
        api_->DeviceIoControl(file, IOCTL_SERIAL_GET_MCR, nullptr, 0, &value, 4, &returned));
    // The value written is remembered and read back as 0x1B.
    EXPECT_EQ(value, 0x1Bu);

    // Looped back: RTS drives CTS, DTR drives DSR, OUT2 drives DCD.
    ASSERT_TRUE(
        api_->DeviceIoControl(file, IOCTL_SERIAL_GET_MSR, nullptr, 0, &value, 4, &returned));
    EXPECT_EQ(value, 0xB0u);

    EXPECT_FALSE(
        api_->DeviceIoControl(file, IOCTL_SERIAL_GET_IN_VAL, nullptr, 0, &value, 4, &returned));
    EXPECT_EQ(value, 0x123456u);
}

TEST_F(ControlCodesTest, MalformedRequestsAreRefusedAndChangeNothing) {
    struct Case {
        const char* what;
        DWORD code;
        std::vector<WCHAR> input;  // the name, or 4 bytes of value
        DWORD input_size;
        DWORD output_size;
    };
    const std::vector<WCHAR> good = WideName("COM12");
    // 0x13 with a zero high unit makes the 4 bytes of a value.
    const std::vector<WCHAR> value = {0x13, 0};
    // Each case is wrong in one respect only. It may be a buffer under 4 bytes for MCR or MSR, 12
    // bytes instead of 14 for the name, a name with no digits, four digits, another prefix or
    // letters after the digits, or an unknown code.
    const Case cases[] = {
        {"MCR read into 2 bytes", IOCTL_SERIAL_GET_MCR, {}, 0, 2},
        {"MCR write of 2 bytes", IOCTL_SERIAL_SET_MCR, value, 2, 0},
        {"MSR read into 3 bytes", IOCTL_SERIAL_GET_MSR, {}, 0, 3},
        {"name input of 12 bytes", IOCTL_SERIAL_COM_CHANGE_VELQUIN, good, 12, 14},
        {"name output of 12 bytes", IOCTL_SERIAL_COM_CHANGE_VELQUIN, good, 14, 12},
        {"no digits", IOCTL_SERIAL_COM_CHANGE_VELQUIN, WideName("COM"), 14, 14},
        {"four digits", IOCTL_SERIAL_COM_CHANGE_VELQUIN, WideName("COM1234"), 14, 14},
        {"not COM", IOCTL_SERIAL_COM_CHANGE_VELQUIN, WideName("LPT1"), 14, 14},
        {"letters after digits", IOCTL_SERIAL_COM_CHANGE_VELQUIN, WideName("COM1X"), 14, 14},
        {"unknown code", 0x40, good, 14, 14},
    };
    HANDLE file = OpenFile(0);
    const std::string name = Name(0);
    Chip().ClearTrace();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<WCHAR> input = c.input;
        // Input is padded to 7 units in every case, so input_size alone decides how much the
        // driver may look at.
        input.resize(kPortNameUnits, 0);
        // Output is prefilled with 0x5A5A, so any write into it shows as a change.
        std::vector<WCHAR> output(kPortNameUnits, 0x5A5A);
        DWORD returned = 0;
        EXPECT_FALSE(api_->DeviceIoControl(file, c.code, input.data(), c.input_size, output.data(),
                                           c.output_size, &returned));
        EXPECT_EQ(returned, 0u);
        EXPECT_EQ(output, std::vector<WCHAR>(kPortNameUnits, 0x5A5A));
        EXPECT_EQ(Name(0), name);
    }
    // The trace is cleared before the loop and must still be empty after it, so no refused request
    // reached the chip.
    EXPECT_TRUE(Chip().Trace().empty());
    // The refused 2-byte MCR write left the MCR copy in SyncShadow[4] at 0.
    EXPECT_EQ(Port(0)->SyncShadow[4], 0);
}

TEST_F(ControlCodesTest, TheRecordsRefusalByteRefusesEveryCode) {
    platform::vcomm::Port& port = OpenRecord(0);
    // A nonzero RefuseDeviceIoctl on the record makes even a well-formed 4-byte MCR read fail and
    // return nothing.
    port.Record().RefuseDeviceIoctl = 1;
    ULONG value = 0;
    ULONG returned = 0;
    EXPECT_FALSE(port.Functions().DeviceIOCtl(&port.Record(), IOCTL_SERIAL_GET_MCR, nullptr, 0,
                                              &value, 4, &returned));
    EXPECT_EQ(returned, 0u);
}

TEST_F(ControlCodesTest, ARenamedPortOpensUnderItsNewNameOnly) {
    const std::string old_name = Name(1);
    HANDLE file = OpenFile(1);
    const std::vector<WCHAR> name = WideName("COM12");
    std::vector<WCHAR> echo(kPortNameUnits, 0);
    DWORD returned = 0;
    // 14 bytes in and 14 out is the exact size, and the driver echoes the accepted name into the
    // output.
    ASSERT_TRUE(api_->DeviceIoControl(file, IOCTL_SERIAL_COM_CHANGE_VELQUIN, name.data(), 14,
                                      echo.data(), 14, &returned));
    EXPECT_EQ(echo, name);
    EXPECT_EQ(Name(1), "COM12");
    ASSERT_TRUE(api_->CloseHandle(file));

    // The old name no longer opens and reports ERROR_FILE_NOT_FOUND.
    EXPECT_EQ(api_->CreateFile("\\\\.\\" + old_name), INVALID_HANDLE_VALUE);
    EXPECT_EQ(api_->GetLastError(), ERROR_FILE_NOT_FOUND);
    // The manager finds the record under the new name, bound to the same PDO context. It stays
    // open until tear-down, which is why the API open of COM12 next is denied.
    platform::vcomm::Port& renamed = OpenRecord(1);
    EXPECT_EQ(renamed.Record().PdoContext, Port(1));
    HANDLE again = api_->CreateFile("\\\\.\\COM12");
    EXPECT_EQ(again, INVALID_HANDLE_VALUE);  // open already, through the record above
    EXPECT_EQ(api_->GetLastError(), ERROR_ACCESS_DENIED);
}

}  // namespace
}  // namespace usbqsd::testing
