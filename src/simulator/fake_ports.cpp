/*
 * Keeps a list of ports behind a mutex, so that one thread can plug and unplug entries while
 * another lists them. The list sits in a shared state that the object owns and its listers only
 * watch. Readers get copies, never references into the list.
 */
#include "simulator/fake_ports.h"

#include <algorithm>

PortInfo gauge_port(const QString& device, int pid, const QString& description) {
    PortInfo port;
    port.device = device;
    port.vid = 0x0483;
    port.pid = pid;
    port.description = description;
    return port;
}

FakePorts::FakePorts() : state_(std::make_shared<State>()) {}

void FakePorts::add(const PortInfo& port) {
    std::lock_guard lock(state_->mutex);
    state_->ports.push_back(port);
}

// Drops every entry with this device name; a name that isn't listed changes nothing, so removing a
// port twice does no harm.
void FakePorts::remove(const QString& device) {
    std::lock_guard lock(state_->mutex);
    auto& ports = state_->ports;
    ports.erase(std::remove_if(ports.begin(), ports.end(),
                               [&](const PortInfo& p) { return p.device == device; }),
                ports.end());
}

void FakePorts::clear() {
    std::lock_guard lock(state_->mutex);
    state_->ports.clear();
}

std::vector<PortInfo> FakePorts::list() const {
    std::lock_guard lock(state_->mutex);
    return state_->ports;
}

bool FakePorts::contains(const QString& device) const {
    std::lock_guard lock(state_->mutex);
    return std::any_of(state_->ports.begin(), state_->ports.end(),
                       [&](const PortInfo& p) { return p.device == device; });
}

PortLister FakePorts::lister() const {
    // A weak pointer keeps the lister from prolonging the state's life; each call locks it anew,
    // and the shared pointer it gets holds the state, mutex included, until the copy is made.
    std::weak_ptr<State> weak = state_;
    return [weak] {
        auto state = weak.lock();
        if (!state)
            return std::vector<PortInfo>{};
        std::lock_guard lock(state->mutex);
        return state->ports;
    };
}
