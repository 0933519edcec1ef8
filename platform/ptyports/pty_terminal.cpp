/*
 * Creates a pseudo-terminal whose master stays with the host and publishes its slave through a
 * symbolic link. It then tells the host when programs open the slave or change its settings. The
 * constructor opens the master in non-blocking packet mode and sets the slave's starting settings
 * with EXTPROC, trying to lock that flag. It then gives the slave to the host's user and group,
 * watches the slave path with inotify and makes the link last. Each failure undoes the earlier
 * steps. InUse and Pending report nothing until TakeOpenEvents has seen a first open.
 */
#include "platform/ptyports/pty_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include "platform/ptyports/termios_dcb.h"

namespace platform::ptyports {
namespace {

[[noreturn]] void Fail(const std::string& what) {
    // The message uses the current errno, so callers restore errno after any cleanup call before
    // calling this.
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

}  // namespace

PtyTerminal::PtyTerminal(std::filesystem::path link, gid_t group) : link_(std::move(link)) {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master_ < 0) Fail("no pseudo-terminal");
    char name[128];
    if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0 ||
        ::ptsname_r(master_, name, sizeof name) != 0) {
        // close may change errno, so the reason is saved first and put back for the message.
        const int error = errno;
        ::close(master_);
        errno = error;
        Fail("pseudo-terminal not usable");
    }
    slave_ = name;
    int on = 1;
    ::ioctl(master_, TIOCPKT, &on);
    tty::Termios2 settings = InitialTermios();
    settings.lflag |= EXTPROC;
    tty::SetTermios2(master_, settings);
    tty::Termios2 lock;
    lock.lflag = EXTPROC;
    // The bits set in `lock` become locked. The result, true only where the host may lock
    // settings, decides whether Settings must set EXTPROC again.
    locked_ = tty::LockTermios(master_, lock);
    // -1 keeps the slave's group. A failed chown leaves the group as it was and does not stop the
    // constructor.
    if (group != static_cast<gid_t>(-1)) {
        [[maybe_unused]] const int changed = ::chown(slave_.c_str(), static_cast<uid_t>(-1), group);
    }
    ::chmod(slave_.c_str(), 0660);
    events_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // Watching opens and closes of the slave path is how the host learns a program has started to
    // use the terminal.
    if (events_ < 0 || ::inotify_add_watch(events_, slave_.c_str(), IN_OPEN | IN_CLOSE) < 0) {
        const int error = errno;
        if (events_ >= 0) ::close(events_);
        ::close(master_);
        errno = error;
        Fail("cannot watch " + slave_.string());
    }
    // Atomically: a program never finds the link missing or half made.
    std::filesystem::path temporary = link_;
    temporary += ".new";
    ::unlink(temporary.c_str());
    // rename over the old link replaces it in one step, whatever it named before.
    if (::symlink(slave_.c_str(), temporary.c_str()) != 0 ||
        ::rename(temporary.c_str(), link_.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        ::close(events_);
        ::close(master_);
        errno = error;
        Fail("cannot make the link " + link_.string());
    }
}

PtyTerminal::~PtyTerminal() {
    std::error_code error;
    // Another terminal may have taken over the same link since, so it is removed only while it
    // still names this slave. A missing or unreadable link is left alone.
    if (std::filesystem::read_symlink(link_, error) == slave_ && !error) {
        std::filesystem::remove(link_, error);
    }
    ::close(events_);
    ::close(master_);
}

void PtyTerminal::TakeOpenEvents() {
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        // The watch descriptor is non-blocking, so the loop ends once the queue is empty.
        const ssize_t got = ::read(events_, buffer, sizeof buffer);
        if (got <= 0) return;
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if ((event->mask & IN_OPEN) != 0) ever_opened_ = true;
            // Each record is a fixed header followed by `len` bytes of name. Close records are
            // only drained, and ever_opened_ never goes back to false.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
}

bool PtyTerminal::InUse() const {
    if (!ever_opened_) return false;
    pollfd entry{master_, POLLIN, 0};
    // With a zero timeout the poll only looks. POLLHUP on the master means no program holds the
    // slave open, and a failed poll counts as not in use.
    return ::poll(&entry, 1, 0) >= 0 && (entry.revents & POLLHUP) == 0;
}

bool PtyTerminal::Pending() const {
    if (!ever_opened_) return false;  // the settings made here show as a packet too
    pollfd entry{master_, POLLIN, 0};
    return ::poll(&entry, 1, 0) > 0 && (entry.revents & POLLIN) != 0;
}

bool PtyTerminal::Settings(tty::Termios2& settings) {
    // Settings read through the master are those of the slave; false leaves `settings` unusable.
    if (!tty::GetTermios2(master_, settings)) return false;
    if (!locked_ && (settings.lflag & EXTPROC) == 0) {
        // Arms the change reports again. A change a program makes between the two calls
        // would be undone; it takes two settings changes within microseconds to get there.
        tty::Termios2 armed = settings;
        armed.lflag |= EXTPROC;
        // The caller still gets the settings as the program left them, EXTPROC included or not;
        // only the terminal is changed.
        tty::SetTermios2(master_, armed);
    }
    return true;
}

}  // namespace platform::ptyports
