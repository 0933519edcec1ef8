/*
 * Keeps one PublishedPort per COM name, held by shared pointers in a map keyed by the upper-case
 * name. Changes to that map happen under the mutex. Ports that leave the map are stopped and
 * destroyed only after the mutex is released, so slow ends never block Lend, Return or Published.
 * Callers get their own shared pointer from Find, so a port stays alive for them even when
 * PublishOnly removes it at the same time.
 */
#include "platform/ptyports/port_publisher.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace platform::ptyports {
namespace {

std::string Upper(std::string_view name) {
    std::string upper(name);
    std::ranges::transform(upper, upper.begin(),
                           [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return upper;
}

// COM2 before COM10.
bool ByNumber(const std::string& a, const std::string& b) {
    // The shorter name sorts first, so "COM2" (4 characters) comes before "COM10" (5). Names of
    // equal length compare character by character.
    return a.size() != b.size() ? a.size() < b.size() : a < b;
}

}  // namespace

PortPublisher::PortPublisher(vcomm::PortManager& ports, PublishOptions options)
    : ports_(ports), options_(std::move(options)) {}

PortPublisher::~PortPublisher() {
    // An empty list ends every publication.
    PublishOnly({});
}

void PortPublisher::PublishOnly(const std::vector<std::string>& com_names) {
    std::set<std::string> wanted;
    for (const std::string& name : com_names) wanted.insert(Upper(name));
    std::vector<std::shared_ptr<PublishedPort>> ended;
    {
        std::lock_guard lock(mutex_);
        for (auto it = published_.begin(); it != published_.end();) {
            // A named port whose publication is Gone is also ended here. The loop below then
            // publishes it again in the same call, because it is still wanted and no longer in the
            // map.
            if (wanted.contains(it->first) && !it->second->Gone()) {
                ++it;
            } else {
                ended.push_back(std::move(it->second));
                it = published_.erase(it);
            }
        }
        for (const std::string& name : wanted) {
            if (!published_.contains(name)) {
                published_[name] = std::make_shared<PublishedPort>(ports_, name, options_);
            }
        }
    }
    // Runs after the lock is released.
    EndAll(std::move(ended));
}

std::vector<std::string> PortPublisher::Published() const {
    std::vector<std::string> names;
    {
        std::lock_guard lock(mutex_);
        for (const auto& entry : published_) names.push_back(entry.first);
    }
    // Sorts outside the lock on the copied names.
    std::ranges::sort(names, ByNumber);
    return names;
}

LendResult PortPublisher::Lend(std::string_view com_name) {
    const std::shared_ptr<PublishedPort> port = Find(com_name);
    // A name that is not published gives Gone without any call on a port.
    return port == nullptr ? LendResult::Gone : port->Lend();
}

void PortPublisher::Return(std::string_view com_name) {
    if (const std::shared_ptr<PublishedPort> port = Find(com_name)) port->Return();
}

std::vector<std::string> PortPublisher::LendIdle() {
    std::vector<std::shared_ptr<PublishedPort>> ports;
    {
        std::lock_guard lock(mutex_);
        for (const auto& entry : published_) ports.push_back(entry.second);
    }
    // Every port is asked before any answer is awaited, so the waits overlap.
    for (const auto& port : ports) port->AskLend();
    std::vector<std::string> lent;
    for (const auto& port : ports) {
        if (port->AwaitLend() == LendResult::Lent) lent.push_back(port->Name());
    }
    return lent;
}

std::shared_ptr<PublishedPort> PortPublisher::Find(std::string_view com_name) const {
    std::lock_guard lock(mutex_);
    // Upper-casing here lets callers pass "com3" for "COM3".
    const auto it = published_.find(Upper(com_name));
    return it == published_.end() ? nullptr : it->second;
}

void PortPublisher::EndAll(std::vector<std::shared_ptr<PublishedPort>> ports) {
    // Every port is stopped before the first destruction. Destruction then happens when the last
    // shared pointer goes, which may be in a concurrent Lend rather than here.
    for (const auto& port : ports) port->Stop();
    ports.clear();  // each destructor waits for its own end, which is under way already
}

}  // namespace platform::ptyports
