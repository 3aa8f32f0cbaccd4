#pragma once

#include "link/bridge_session.h"
#include "link/link_error.h"
#include "link/link_state.h"
#include "link/pacer.h"
#include "link/transport.h"

#include <optional>
#include <string>

namespace orvalin::link
{

// The line to one bridge, from the opening of the port to its closing: the port and its buffers,
// the pacing of every packet, and the session that transactions run on. The window's line thread,
// orvalin-cli, the benchmark and the tests all reach the bridge through one of these.
class Connection
{
public:
    explicit Connection(Clock& clock, Pacer::Mode pacing = Pacer::Mode::Deadline) : pacer_(clock, pacing) {}
    ~Connection() { close(); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Opens and prepares the port (line settings, both directions purged). A connection already
    // open is closed first.
    std::optional<LinkError> open(PortOpener& opener, const std::string& portName);
    // Sends the bridge its configuration packet. The port stays open either way.
    std::optional<LinkError> configure();
    // open() and configure() in one; closed again when the configuration fails.
    std::optional<LinkError> connect(PortOpener& opener, const std::string& portName);
    // Closes the port. Harmless when nothing is open.
    void close();

    bool connected() const { return state_.connected(); }
    BridgeSession& session() { return session_; }
    Pacer& pacer() { return pacer_; }
    LinkState& state() { return state_; }

private:
    LinkState state_;
    Pacer pacer_;
    BridgeSession session_{state_, pacer_};
};

} // namespace orvalin::link
