#pragma once
// The parameters of a new mission as the start/stop tab holds them.
namespace zmt2 {

struct MissionSettings {
    int Period = 1;         // sample period in minutes, 1..255
    int LowLimit = -40;     // lower end of the alarm range, whole °C
    int HighLimit = 85;     // upper end of the alarm range, whole °C
    bool RollOver = false;  // "Перезапись при переполнении"
};

}  // namespace zmt2
