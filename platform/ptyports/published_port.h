#pragma once
// One port of the serial port manager, published as a pseudo-terminal linked at
// <run dir>/<COM name>, so that ordinary programs use it as a serial device.
//
// The port is opened in the serial port manager when it is published and stays open while
// it is published: a pseudo-terminal cannot hold up a program's open() while the port
// driver programs the chip (which takes the better part of a second), so a program that
// opens the link finds the port ready. While a program has the link open:
// - what it writes goes to the port's transmit queue, taken only as room frees up, and
//   what the port receives goes to the program, taken from the port only as the program
//   reads it: a slow reader lets the port's queue fill and its input flow control act;
// - its termios settings become a set-state call when they change what the port runs,
//   once the data written before has left the transmit queue; tcflush empties the port's
//   queues.
// While no program has it open, what the port receives is discarded, as a closed serial
// port's input is. As on a serial port, the last close of the link drops DTR and RTS when
// the program's settings have HUPCL (the default), and the next open raises them again.
//
// The port can be lent to another user of the serial port manager (the control socket)
// while no program has the link open; a program that opens the link meanwhile sees
// hang-up. When the port's device goes away the link goes too and its program sees
// hang-up.
#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/commapi/comm_api.h"
#include "platform/vcomm/port_manager.h"

namespace platform::ptyports {

class PtyTerminal;

struct PublishOptions {
    std::filesystem::path run_dir;
    gid_t group = static_cast<gid_t>(-1);  // of the pseudo-terminals; -1: unchanged
    // Messages for the operator (a port that cannot be opened, settings refused).
    std::function<void(const std::string&)> log;
};

enum class LendResult { Lent, InUse, Gone };

class PublishedPort {
public:
    PublishedPort(vcomm::PortManager& ports, std::string com_name, PublishOptions options);
    // Stop() and waits for it.
    ~PublishedPort();
    PublishedPort(const PublishedPort&) = delete;
    PublishedPort& operator=(const PublishedPort&) = delete;

    const std::string& Name() const { return name_; }

    // From another thread: closes the port here and lends it; InUse while a program has
    // the link open, Gone once the port went away. AskLend() and AwaitLend() are its two
    // halves, for lending several ports at once.
    LendResult Lend();
    void AskLend();
    LendResult AwaitLend();
    // The port's device went away: the publication has ended.
    bool Gone() const { return gone_.load(); }
    // The borrower closed the port: it is opened here again.
    void Return();
    // Begins to end the publication (hang-up, the port closed); the destructor waits.
    void Stop();

private:
    enum class State {
        Closed,   // the port is not open here (opening failed)
        Ready,    // open here, no program on the link
        Serving,  // a program has the link open
        Lent,     // lent to another user of the serial port manager
        Gone,     // the port's device went away
    };

    void Run(std::stop_token stop);
    void Wake();
    void Log(const std::string& message) const;
    void AnswerRequests();
    void OnOpenEvents();
    bool OpenPort();
    void ClosePort();
    void HangUp();
    void StartServing();
    void EndServing();
    void SetModemLines(bool on);
    void ApplySettings();
    void FromProgram();
    void ToProgram();
    void DiscardInput();
    void ClearErrors();
    std::size_t TransmitRoom();
    // When the program that was served closed the link meanwhile, serving ends now.
    void NoticeProgramLeft();

    vcomm::PortManager& ports_;
    const std::string name_;
    const PublishOptions options_;
    const std::filesystem::path link_;
    int wake_fd_ = -1;

    // The thread's own.
    State state_ = State::Closed;
    std::unique_ptr<PtyTerminal> terminal_;
    std::unique_ptr<vcomm::Port> port_;
    commapi::DCB applied_;                  // what the port runs
    std::vector<std::uint8_t> to_program_;  // taken from the port, not yet read
    bool leaving_ = false;        // the program closed the link; its output is still being taken
    bool lines_dropped_ = false;  // DTR and RTS, at the last close

    // Port functions and the port's removal exclude each other, so that no call is under
    // way once the port driver took the port back.
    std::mutex calls_;
    bool removed_ = false;

    // Requests from other threads.
    std::mutex requests_;
    std::condition_variable answered_;
    bool lend_asked_ = false;
    bool return_asked_ = false;
    bool lend_answered_ = false;
    LendResult lend_answer_ = LendResult::Gone;
    bool stopped_ = false;
    std::atomic<bool> gone_{false};

    std::jthread thread_;
};

}  // namespace platform::ptyports
