#pragma once
// The ports of the serial port manager published as pseudo-terminals, one PublishedPort
// each, kept in step with the ports the machine has.
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ptyports/published_port.h"

namespace platform::ptyports {

class PortPublisher {
public:
    PortPublisher(vcomm::PortManager& ports, PublishOptions options);
    // Ends every publication, all at once.
    ~PortPublisher();
    PortPublisher(const PortPublisher&) = delete;
    PortPublisher& operator=(const PortPublisher&) = delete;

    // Publishes the ports named that are not published yet (or whose publication ended
    // because their device went away) and ends the publication of those not named (COM
    // names; letters without case).
    void PublishOnly(const std::vector<std::string>& com_names);
    // The names published, in ascending order.
    std::vector<std::string> Published() const;

    // The port for another user of the serial port manager (see PublishedPort); Gone for a
    // port that is not published.
    LendResult Lend(std::string_view com_name);
    void Return(std::string_view com_name);
    // Lends every port no program uses, all at once, and names them.
    std::vector<std::string> LendIdle();

private:
    std::shared_ptr<PublishedPort> Find(std::string_view com_name) const;
    // Ends these publications together: hang-ups and port closes run side by side.
    static void EndAll(std::vector<std::shared_ptr<PublishedPort>> ports);

    vcomm::PortManager& ports_;
    const PublishOptions options_;
    mutable std::mutex mutex_;
    std::map<std::string, std::shared_ptr<PublishedPort>> published_;  // by upper-case name
};

}  // namespace platform::ptyports
