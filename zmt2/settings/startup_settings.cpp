#include "zmt2/settings/startup_settings.h"

#include "zmt2/settings/profile_values.h"

namespace zmt2 {
namespace {

constexpr int kComAdapter = 1;
constexpr int kLptAdapter = 2;
constexpr int kFirstComAdapter = 5;
constexpr int kUsbAdapter = 6;
constexpr int kScantaInstrument = 9;  // works as a COM adapter

}  // namespace

void LoadStartupSettings(const platform::profile::ProfileFile& ini, LoggerState& state) {
    const platform::profile::ProfileSnapshot values = ini.Read();
    int port_number = ReadInteger(values, "Config", "PortNumber", 1);
    if (port_number < 1 || port_number > 30) {
        port_number = 1;
        WriteInteger(ini, "Config", "PortNumber", 1);
    }

    int port_type = ReadInteger(values, "Config", "PortType", kComAdapter);
    switch (port_type) {
        case kComAdapter:
        case kLptAdapter:
        case kFirstComAdapter:
            break;
        case kUsbAdapter:
            port_number = 1;  // the USB adapter is always number 1; the file keeps its port
            break;
        case kScantaInstrument:
            port_type = kComAdapter;  // the file keeps 9, the dialog shows the instrument
            break;
        default:
            port_type = kComAdapter;
            WriteInteger(ini, "Config", "PortType", kComAdapter);
            break;
    }
    state.PortNumber = port_number;
    state.PortType = port_type;

    state.FlagComment1ToHeader = ReadFlag(values, "Config", "FlagComment1ToHeader", true);
    state.FlagComment2ToHeader = ReadFlag(values, "Config", "FlagComment2ToHeader", true);
    state.FlagDateToHeader = ReadFlag(values, "Config", "FlagDateToHeader", true);
    state.FlagTimeToHeader = ReadFlag(values, "Config", "FlagTimeToHeader", true);
    state.FlagAskNeed = ReadFlag(values, "Config", "FlagAskNeed", true);
    // The settings dialog stores this choice; honouring it at start-up keeps it across runs.
    state.FlagClockStopNeed = ReadFlag(values, "Config", "FlagClockStopNeed", true);
    state.ServiceMode = ReadFlag(values, "Config", "Super", false);
}

}  // namespace zmt2
