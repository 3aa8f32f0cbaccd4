#pragma once

#include "link/connection.h"
#include "sim/simulated_bench.h"
#include "wire_recorder.h"

#include <vector>

namespace orvalin::testing
{

// A host connected to a simulated bench on the virtual clock, through the program's own connection,
// with every packet recorded. The configuration packet is not sent, so traces begin with the
// transaction.
struct SimLink {
    explicit SimLink(const std::vector<onewire::RomCode>& roms, bool strict = false);

    link::VirtualClock clock;
    sim::SimulatedBench bench;
    link::Connection connection{clock};
    link::LinkState& link = connection.state();
    link::Pacer& pacer = connection.pacer();
    link::BridgeSession& bus = connection.session();
    sim::SimTransport* transport = nullptr; // owned by the connection
    WireRecorder* wire = nullptr;           // owned by the connection

    // The trace from `from` on, with the pause after the last packet counted to now.
    std::string trace() const { return wire->traceText(clock.now()); }
};

// The ROM code the golden traces address.
onewire::RomCode goldenRom();

} // namespace orvalin::testing
