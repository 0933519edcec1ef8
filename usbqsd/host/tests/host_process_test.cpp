// usbqsd as a process: it publishes its ports, serves them on the control socket to other
// processes with the communications API's calls and errors, refuses what it must, follows
// adapters unplugged and plugged in, carries a megabyte through a loopback port without
// losing a byte, and ends cleanly on SIGTERM.
#include <gmock/gmock.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <thread>

#include "platform/control/control_client.h"
#include "platform/control/framing.h"
#include "platform/control/remote_comm_api.h"
#include "platform/control/remote_setup_api.h"
#include "platform/registry/registry_store.h"
#include "usbqsd/host/tests/host_fixture.h"
#include "usbqsd/host/tests/serial_program.h"

namespace usbqsd::host::testkit {
namespace {

using namespace platform::commapi;
// Before the port driver's names of the same spelling.
using platform::commapi::COMMTIMEOUTS;
using platform::commapi::COMSTAT;
using platform::commapi::DCB;
using platform::commapi::DWORD;
using platform::commapi::HANDLE;
using platform::control::ControlClient;
using platform::control::Op;
using platform::control::RemoteCommApi;
using platform::control::RemoteSetupApi;
using platform::control::Request;
using testing::HasSubstr;
using testing::Not;

using HostProcessTest = HostFixture;

// The four published names of a quad adapter on a machine without ports of its own.
const std::vector<std::string> kFourPorts = {"COM1", "COM2", "COM3", "COM4"};

std::vector<std::uint8_t> Bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

// A connection of the test's own to the control socket; -1 when refused.
int Connect(const std::filesystem::path& socket) {
    // The path is copied into sun_path as it stands, so the run dir's path must stay short; the
    // fixture keeps it short.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, socket.c_str());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // A refused connect closes the socket and gives -1, which the root-only check below treats as
    // being kept out.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The host closed the connection without an answer (the test's next read ends the file,
// or fails with a reset when the host left what the test sent unread).
bool ClosedByHost(int fd) {
    std::uint8_t byte;
    // The 60-second receive limit makes a host that neither answers nor closes fail the check
    // instead of hanging the test. A timeout gives got < 0 with another errno, so the result is
    // false.
    timeval limit{60, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    const ssize_t got = ::recv(fd, &byte, 1, 0);
    return got == 0 || (got < 0 && errno == ECONNRESET);
}

// One ListAdapters round trip. It is false when nothing answers or the answer is an error.
bool Answers(const std::filesystem::path& socket) {
    ControlClient client(socket);
    Request list;
    list.op = Op::ListAdapters;
    const auto response = client.Call(list);
    return response && response->ok;
}

// Four links and the socket appear, and COM1 echoes through its loopback plug. A second host is
// refused. SIGTERM then ends the host with status 0, hangs up the open port and removes every link
// and the socket.
TEST_F(HostProcessTest, PublishesItsPortsAndEndsCleanlyOnSigterm) {
    ChildProcess& host = StartHost({"--simulate", "quad:loopback,none,none,none"});
    ASSERT_TRUE(LinksAppear(kFourPorts)) << host.Err();

    SerialProgram program(Link("COM1"));
    ASSERT_GE(program.Fd(), 0);
    ASSERT_TRUE(program.Write(Bytes("ping"), kLong));
    EXPECT_EQ(program.Read(4, kLong), Bytes("ping"));

    // One host per run dir.
    const int second = RunToEnd(
        USBQSD_PATH, {"--run-dir", RunDir().string(), "--registry", (dir_ / "other.db").string()},
        dir_ / "second", kLong);
    EXPECT_EQ(second, 1);
    std::ifstream second_err(dir_ / "second.err");
    const std::string refusal((std::istreambuf_iterator<char>(second_err)), {});
    EXPECT_THAT(refusal, HasSubstr("another usbqsd runs on " + RunDir().string()));

    EXPECT_EQ(StopHost(), 0) << host.Err();
    // The program still holds COM1 open when the host stops, so it must see a hang-up rather than
    // a silent stall.
    EXPECT_TRUE(program.SeesHangUp(kLong));
    EXPECT_THAT(host.Err(), Not(HasSubstr("left behind")));
    EXPECT_FALSE(std::filesystem::exists(Link("COM1")));
    EXPECT_FALSE(std::filesystem::exists(Socket()));
}

// Both programs answer a wrong command line with exit status 2. A bad --simulate spec is reported
// with the spec parser's own message.
TEST_F(HostProcessTest, TellsItsUsageAndRefusesUnknownOptions) {
    ChildProcess help(USBQSD_PATH, {"--help"}, dir_ / "help");
    EXPECT_EQ(help.Wait(kLong), 0);
    EXPECT_THAT(help.Out(), HasSubstr("Usage: usbqsd"));
    ChildProcess version(USBQSD_PATH, {"--version"}, dir_ / "version");
    EXPECT_EQ(version.Wait(kLong), 0);
    EXPECT_THAT(version.Out(), HasSubstr("usbqsd "));
    ChildProcess unknown(USBQSD_PATH, {"--frobnicate"}, dir_ / "unknown");
    EXPECT_EQ(unknown.Wait(kLong), 2);
    EXPECT_THAT(unknown.Err(), HasSubstr("unknown option --frobnicate"));
    ChildProcess bad(USBQSD_PATH, {"--simulate", "quad:modem"}, dir_ / "bad");
    EXPECT_EQ(bad.Wait(kLong), 2);
    EXPECT_THAT(bad.Err(), HasSubstr("is no far end"));
    ChildProcess monitor(USBQSD_MONITOR_PATH, {"--bogus"}, dir_ / "monitor");
    EXPECT_EQ(monitor.Wait(kLong), 2);
}

// Drives each communications call over the control socket against COM1's loopback plug, then
// checks that the port is again usable through its published link.
TEST_F(HostProcessTest, EveryCommCallThroughTheControlSocket) {
    ChildProcess& host = StartHost({"--simulate", "quad:loopback"});
    ASSERT_TRUE(LinksAppear(kFourPorts)) << host.Err();
    RemoteCommApi api(Socket());

    // The name is accepted both with the device prefix and bare.
    HANDLE port = api.CreateFile("\\\\.\\COM1");
    ASSERT_NE(port, INVALID_HANDLE_VALUE) << api.GetLastError() << host.Err();
    // A second open of a port already open through the socket is refused with ERROR_ACCESS_DENIED.
    // An unknown name gives ERROR_FILE_NOT_FOUND instead.
    EXPECT_EQ(api.CreateFile("COM1"), INVALID_HANDLE_VALUE);
    EXPECT_EQ(api.GetLastError(), ERROR_ACCESS_DENIED) << "a second open of an open port";
    EXPECT_EQ(api.CreateFile("COM9"), INVALID_HANDLE_VALUE);
    EXPECT_EQ(api.GetLastError(), ERROR_FILE_NOT_FOUND);
    {
        SerialProgram program(Link("COM2"));
        EXPECT_TRUE(WaitUntil(kLong, [&] {
            return api.CreateFile("COM2") == INVALID_HANDLE_VALUE &&
                   api.GetLastError() == ERROR_ACCESS_DENIED;
        })) << "a port a program has open";
    }

    EXPECT_TRUE(api.SetupComm(port, 4096, 4096));
    // A zero-sized input queue is refused.
    EXPECT_FALSE(api.SetupComm(port, 0, 4096));
    EXPECT_EQ(api.GetLastError(), ERROR_INVALID_PARAMETER);
    DCB dcb;
    ASSERT_TRUE(api.GetCommState(port, &dcb));
    dcb.BaudRate = 115200;
    EXPECT_TRUE(api.SetCommState(port, dcb));
    DCB again;
    ASSERT_TRUE(api.GetCommState(port, &again));
    EXPECT_EQ(again.BaudRate, 115200u);
    // A rate of 1 baud is refused, and GetLastError tells it.
    dcb.BaudRate = 1;
    EXPECT_FALSE(api.SetCommState(port, dcb));
    EXPECT_EQ(api.GetLastError(), ERROR_INVALID_PARAMETER);

    // Reads wait long enough for the echo on a busy machine; they end once it is there.
    const COMMTIMEOUTS timeouts{0, 10, 10000, 10, 10000};
    // With these values a 3-byte read waits at most 10 * 3 + 10000 = 10030 ms.
    EXPECT_TRUE(api.SetCommTimeouts(port, timeouts));
    COMMTIMEOUTS read_back;
    ASSERT_TRUE(api.GetCommTimeouts(port, &read_back));
    EXPECT_EQ(read_back, timeouts);
    EXPECT_TRUE(api.SetCommMask(port, EV_RXCHAR));
    DWORD mask = 0;
    ASSERT_TRUE(api.GetCommMask(port, &mask));
    EXPECT_EQ(mask, EV_RXCHAR);

    DWORD count = 0;
    ASSERT_TRUE(api.WriteFile(port, "abc", 3, &count));
    EXPECT_EQ(count, 3u);
    DWORD events = 0;
    // The plug echoes the three written bytes, so an EV_RXCHAR event must come within the
    // 10-second wait.
    ASSERT_TRUE(api.WaitCommEvent(port, &events, 10000));
    EXPECT_EQ(events & EV_RXCHAR, EV_RXCHAR);
    char echo[3] = {};
    ASSERT_TRUE(api.ReadFile(port, echo, 3, &count));
    EXPECT_EQ(std::string(echo, count), "abc");
    // The single character goes out and comes back through the plug like any other byte.
    EXPECT_TRUE(api.TransmitCommChar(port, 'z'));
    ASSERT_TRUE(api.ReadFile(port, echo, 1, &count));
    EXPECT_EQ(std::string(echo, count), "z");
    EXPECT_TRUE(api.FlushFileBuffers(port));
    EXPECT_TRUE(api.SetCommMask(port, EV_RXCHAR));  // forgets the events seen so far
    // Nothing arrives after the mask was reset, so the 200 ms wait ends in failure.
    EXPECT_FALSE(api.WaitCommEvent(port, &events, 200));
    EXPECT_EQ(api.GetLastError(), ERROR_OPERATION_ABORTED) << "no event within the time-out";

    // The loopback plug: RTS to CTS, DTR to DSR and DCD.
    DWORD lines = 0;
    ASSERT_TRUE(api.GetCommModemStatus(port, &lines));
    EXPECT_EQ(lines, MS_CTS_ON | MS_DSR_ON | MS_RLSD_ON);
    // Dropping DTR drops DSR and DCD with it; CTS stays on because RTS is still raised.
    EXPECT_TRUE(api.EscapeCommFunction(port, CLRDTR));
    ASSERT_TRUE(api.GetCommModemStatus(port, &lines));
    EXPECT_EQ(lines, MS_CTS_ON);
    EXPECT_FALSE(api.EscapeCommFunction(port, 999));
    EXPECT_EQ(api.GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_TRUE(api.PurgeComm(port, PURGE_RXCLEAR | PURGE_TXCLEAR));
    // errors starts at 1, so a 0 afterwards shows that ClearCommError wrote it.
    DWORD errors = 1;
    COMSTAT status;
    ASSERT_TRUE(api.ClearCommError(port, &errors, &status));
    EXPECT_EQ(errors, 0u);
    EXPECT_EQ(status.cbInQue, 0u);
    COMMPROP properties{};
    ASSERT_TRUE(api.GetCommProperties(port, &properties));
    EXPECT_EQ(properties.wPacketLength, 64);
    // The current receive queue is the 4096 bytes given to SetupComm earlier.
    EXPECT_EQ(properties.dwCurrentRxQueue, 4096u);

    // The control codes: the loopback bit through MCR, the modem status, the refusals.
    std::uint32_t mcr = 0;
    // A four-byte read of the register value is written back with one more bit set, and reading it
    // again must show that bit.
    ASSERT_TRUE(api.DeviceIoControl(port, 0x3C, nullptr, 0, &mcr, 4, &count));
    EXPECT_EQ(count, 4u);
    const std::uint32_t loop = mcr | 0x10;
    EXPECT_TRUE(api.DeviceIoControl(port, 0x3D, &loop, 4, nullptr, 0, &count));
    ASSERT_TRUE(api.DeviceIoControl(port, 0x3C, nullptr, 0, &mcr, 4, &count));
    EXPECT_EQ(mcr, loop);
    std::uint32_t msr = 0;
    EXPECT_TRUE(api.DeviceIoControl(port, 0x3E, nullptr, 0, &msr, 4, &count));
    std::uint32_t in_value = 0;
    // This code is refused but still fills the output buffer with the value the test expects.
    EXPECT_FALSE(api.DeviceIoControl(port, 0x3F, nullptr, 0, &in_value, 4, &count));
    EXPECT_EQ(in_value, 0x123456u);
    EXPECT_FALSE(api.DeviceIoControl(port, 0x99, nullptr, 0, nullptr, 0, &count));

    EXPECT_TRUE(api.CloseHandle(port));
    // A handle closed once is no longer known, so closing it again gives ERROR_INVALID_HANDLE.
    EXPECT_FALSE(api.CloseHandle(port));
    EXPECT_EQ(api.GetLastError(), ERROR_INVALID_HANDLE);

    // Closed through the socket, the port is the published port again.
    SerialProgram program(Link("COM1"));
    ASSERT_TRUE(program.Write(Bytes("back"), kLong));
    EXPECT_EQ(program.Read(4, kLong), Bytes("back"));

    RemoteSetupApi setup(Socket());
    // The quad adapter's four ports are listed under "Ports", each with the adapter's hardware id.
    const auto devices = setup.PresentDevices("Ports");
    ASSERT_TRUE(devices.has_value());
    ASSERT_EQ(devices->size(), 4u);
    EXPECT_EQ(devices->front().hardware_ids.front(), "VELQUIN\\QUAD_SERIAL_INTERFACE");
    EXPECT_EQ(StopHost(), 0) << host.Err();
}

// A client sending a frame of an unknown kind, or a length over the host's limit, is dropped
// without an answer. As root, a user without rights is also dropped. Through all of this the host
// keeps serving, and its log names each refusal.
TEST_F(HostProcessTest, RefusesMalformedOversizedAndUnauthorisedClientsAndGoesOn) {
    ChildProcess& host = StartHost({"--simulate", "dual"});
    ASSERT_TRUE(LinksAppear({"COM1", "COM2"})) << host.Err();

    const int malformed = Connect(Socket());
    const std::uint8_t unknown[] = {0xFF, 0xFF, 0x00};
    ASSERT_TRUE(platform::control::WriteFrame(malformed, unknown));
    EXPECT_TRUE(ClosedByHost(malformed));
    ::close(malformed);

    const int oversized = Connect(Socket());
    // A frame header alone, sent raw, because WriteFrame would not build a frame this large.
    const std::uint8_t huge[] = {0xFF, 0xFF, 0xFF, 0x7F};
    ASSERT_EQ(::send(oversized, huge, sizeof huge, MSG_NOSIGNAL), 4);
    EXPECT_TRUE(ClosedByHost(oversized));
    ::close(oversized);

    // Switching users needs root, so the rights checks run only then.
    if (::geteuid() == 0) {
        // A user without rights: the socket's mode keeps it out; with the mode opened, the
        // host's own check does.
        const auto try_as_nobody = [&] {
            // The forked child drops its groups and becomes uid and gid 65534. Exit status 3 means
            // the drop failed, and 0 means the host kept it out, whether at connect or by closing
            // after Hello. _exit keeps the forked copy from running the test process's exit
            // handlers.
            const pid_t child = ::fork();
            if (child == 0) {
                if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
                    _exit(3);
                const int fd = Connect(Socket());
                if (fd < 0) _exit(0);
                Request hello;
                hello.op = Op::Hello;
                hello.value = platform::control::kProtocolVersion;
                platform::control::WriteFrame(fd, platform::control::EncodeRequest(hello));
                _exit(ClosedByHost(fd) ? 0 : 1);
            }
            int status = 0;
            ::waitpid(child, &status, 0);
            // -1 when the child ended by a signal.
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        };
        EXPECT_EQ(try_as_nobody(), 0);
        // The socket's mode is opened to everyone, so the second try reaches the host, and the
        // host's own rights check must refuse it.
        ASSERT_EQ(::chmod(Socket().c_str(), 0666), 0);
        EXPECT_EQ(try_as_nobody(), 0);
        EXPECT_TRUE(WaitUntil(kLong, [&] {
            return host.Err().find("user 65534 refused: no rights") != std::string::npos;
        }));
    }

    EXPECT_TRUE(Answers(Socket())) << "the host goes on";
    EXPECT_EQ(StopHost(), 0);
    EXPECT_THAT(host.Err(), HasSubstr("unknown message kind 65535"));
    EXPECT_THAT(host.Err(), HasSubstr("over the limit"));
}

TEST_F(HostProcessTest,
       AnAdapterUnpluggedDuringTrafficHangsUpItsPortsAndComesBackUnderTheSameNames) {
    // Unplugs the adapter while COM1 carries traffic. Its links must vanish and the open port must
    // hang up. The adapter must stay listed by its spec, unplugged, and come back under the same
    // names when plugged in again.
    ChildProcess& host = StartHost({"--simulate", "quad:loopback"});
    ASSERT_TRUE(LinksAppear(kFourPorts)) << host.Err();
    SerialProgram program(Link("COM1"));
    ASSERT_TRUE(program.SetLine(115200));
    std::atomic<bool> stop = false;
    // The traffic thread writes 256-byte blocks and reads back what it can; the read results are
    // ignored. It stops at a failed write, such as after the hang-up, or when stop is set.
    std::thread traffic([&] {
        const std::vector<std::uint8_t> block(256, 0x55);
        while (!stop && program.Write(block, 1000)) {
            program.Read(256, 100);
        }
    });

    ControlClient client(Socket());
    Request unplug;
    unplug.op = Op::UnplugAdapter;
    unplug.value = 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // traffic under way
    const auto unplugged = client.Call(unplug);
    EXPECT_TRUE(unplugged && unplugged->ok)
        << (unplugged ? unplugged->text : "no answer") << host.Err();
    EXPECT_TRUE(WaitUntil(kLong, [&] { return !std::filesystem::exists(Link("COM1")); }));
    stop = true;
    traffic.join();
    EXPECT_TRUE(program.SeesHangUp(kLong));
    Request list;
    list.op = Op::ListAdapters;
    const auto adapters = client.Call(list);
    ASSERT_TRUE(adapters.has_value());
    ASSERT_EQ(adapters->adapters.size(), 1u);
    EXPECT_EQ(adapters->adapters[0].description, "quad:loopback");
    EXPECT_FALSE(adapters->adapters[0].plugged);
    // A second unplug of an adapter already out must fail.
    EXPECT_FALSE(client.Call(unplug)->ok) << "not plugged in";

    Request plug;
    plug.op = Op::PlugAdapter;
    plug.value = 0;
    ASSERT_TRUE(client.Call(plug)->ok);
    ASSERT_TRUE(LinksAppear(kFourPorts));
    SerialProgram again(Link("COM1"));
    ASSERT_TRUE(again.Write(Bytes("again"), kLong));
    EXPECT_EQ(again.Read(5, kLong), Bytes("again"));
    EXPECT_EQ(StopHost(), 0) << host.Err();
    EXPECT_THAT(host.Err(), Not(HasSubstr("left behind")));
}

// A megabyte through a loopback port at the chip's highest rate with RTS/CTS handshake,
// checked byte by byte; the reader may stall for seconds on the way. It takes seconds; data
// that stops moving for much longer than the stall fails the test (with the host's own
// account) well before the test's time runs out.
void Megabyte(SerialProgram& program, int stall_ms) {
    // Bytes follow i * 7 + i / 251 truncated to eight bits. For example, byte 300 is 2101 mod 256
    // = 53. The i / 251 term shifts each 256-byte stretch, so a lost or repeated block shows up as
    // a mismatch.
    constexpr std::size_t kSize = 1 << 20;
    constexpr int kStillMs = 15000;
    std::vector<std::uint8_t> pattern(kSize);
    for (std::size_t i = 0; i < kSize; ++i) pattern[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    std::atomic<bool> written = false;
    // The writer's limit is 4 * 15000 + stall_ms, which is 63000 ms for a 3000 ms stall.
    std::thread writer([&] { written = program.Write(pattern, 4 * kStillMs + stall_ms); });
    std::vector<std::uint8_t> received;
    while (received.size() < kSize) {
        // The stall comes once, after a quarter of the data (262144 bytes) has arrived. stall_ms
        // is then set to 0, so it is not repeated.
        if (stall_ms > 0 && received.size() >= kSize / 4) {
            std::this_thread::sleep_for(std::chrono::milliseconds(stall_ms));
            stall_ms = 0;
        }
        const std::vector<std::uint8_t> chunk =
            program.Read(std::min<std::size_t>(65536, kSize - received.size()), kStillMs);
        // An empty chunk means nothing came for kStillMs. The loop stops there, and the size check
        // reports the shortfall.
        if (chunk.empty()) break;
        received.insert(received.end(), chunk.begin(), chunk.end());
    }
    writer.join();
    EXPECT_TRUE(written);
    ASSERT_EQ(received.size(), kSize);
    const auto mismatch = std::mismatch(received.begin(), received.end(), pattern.begin());
    EXPECT_EQ(mismatch.first, received.end())
        << "first difference at byte " << (mismatch.first - received.begin());
}

TEST_F(HostProcessTest, AMegabyteThroughALoopbackPortArrivesWholeAndInOrder) {
    ChildProcess& host = StartHost({"--simulate", "quad:loopback"});
    ASSERT_TRUE(LinksAppear(kFourPorts)) << host.Err();
    SerialProgram program(Link("COM1"));
    // The line is set to the chip's highest rate with RTS/CTS handshake. The megabyte is sent
    // twice: once read at full speed, and once with a three-second stall, during which the
    // handshake must hold the writer back without losing a byte.
    ASSERT_TRUE(program.SetLine(6000000, 8, 'N', 1, true));
    Megabyte(program, 0);
    ASSERT_FALSE(HasFailure()) << host.Err();
    Megabyte(program, 3000);
    ASSERT_FALSE(HasFailure()) << host.Err();
    EXPECT_EQ(StopHost(), 0) << host.Err();
    EXPECT_THAT(host.Err(), Not(HasSubstr("line errors")));
}

TEST_F(HostProcessTest, DebugOutputReachesTheMonitorWithATimeStampPerLine) {
    {
        // DebugLevel 3 is written before the host starts. The store goes out of scope before the
        // host opens the same registry file.
        std::string error;
        auto registry = platform::registry::RegistryStore::Open(Registry().string(), &error);
        ASSERT_NE(registry, nullptr) << error;
        registry->SetValue("HKLM\\Enum\\VELQUIN\\QUAD_SERIAL_INTERFACE", "DebugLevel", 3u);
    }
    ChildProcess& host = StartHost({"--simulate", "dual"});
    ASSERT_TRUE(LinksAppear({"COM1", "COM2"})) << host.Err();
    ChildProcess monitor(USBQSD_MONITOR_PATH, {"--run-dir", RunDir().string()}, dir_ / "monitor");
    RemoteCommApi api(Socket());
    // Each open traces the port functions; the monitor may subscribe after the first.
    ASSERT_TRUE(WaitUntil(kLong, [&] {
        const HANDLE port = api.CreateFile("COM2");
        if (port != INVALID_HANDLE_VALUE) api.CloseHandle(port);
        return monitor.Out().find("wdmPortOpenInit()") != std::string::npos;
    })) << monitor.Err();
    // Each line starts with the monitor's HH:MM:SS.mmm time stamp.
    EXPECT_THAT(
        monitor.Out(),
        testing::ContainsRegex("[0-9][0-9]:[0-9][0-9]:[0-9][0-9]\\.[0-9][0-9][0-9] .*VQ24SER>"));
    // The host also copies its debug output to its standard error.
    EXPECT_THAT(host.Err(), HasSubstr("wdmPortOpenInit()"));
    EXPECT_EQ(StopHost(), 0);
    // The monitor ends with status 0 once the stopped host closes the connection.
    EXPECT_EQ(monitor.Wait(kLong), 0);
}

}  // namespace
}  // namespace usbqsd::host::testkit
