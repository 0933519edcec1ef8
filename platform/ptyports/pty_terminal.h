#pragma once
// One pseudo-terminal published under a link. The host keeps the master end in packet
// mode; programs open the link, i.e. the slave. The slave starts with InitialTermios(),
// and every change a program makes to its settings shows on the master as a packet: the
// slave's settings carry EXTPROC, which makes the terminal report each change. Where the
// host may lock terminal settings (root), EXTPROC is locked on; elsewhere the host sets it
// again after a program cleared it.
#include <sys/types.h>

#include <filesystem>

#include "platform/tty/termios2.h"

namespace platform::ptyports {

class PtyTerminal {
public:
    // Makes the terminal and the link `link` to its slave (replacing what was there); the
    // slave is readable and writable by the host's user and by `group` (-1: the group
    // stays). Throws std::runtime_error with the reason.
    PtyTerminal(std::filesystem::path link, gid_t group);
    // Removes the link while it still names this terminal and closes the master: programs
    // that have the slave open see hang-up.
    ~PtyTerminal();
    PtyTerminal(const PtyTerminal&) = delete;
    PtyTerminal& operator=(const PtyTerminal&) = delete;

    int Master() const { return master_; }
    const std::filesystem::path& Slave() const { return slave_; }
    const std::filesystem::path& Link() const { return link_; }

    // Readable when a program opened or closed the slave; TakeOpenEvents() empties it.
    int OpenEvents() const { return events_; }
    void TakeOpenEvents();
    // Some program has the slave open.
    bool InUse() const;
    // What a program wrote (or a settings change it made) waits on the master, also after
    // the program closed the slave.
    bool Pending() const;

    // The slave's settings as the last program left them.
    bool Settings(tty::Termios2& settings);

private:
    std::filesystem::path link_;
    std::filesystem::path slave_;
    int master_ = -1;
    int events_ = -1;
    bool locked_ = false;       // EXTPROC cannot be cleared
    bool ever_opened_ = false;  // before the first open the master shows no hang-up
};

}  // namespace platform::ptyports
