#pragma once

#include "link/bridge_session.h"
#include "link/clock.h"
#include "link/link_state.h"
#include "link/pacer.h"
#include "sim/simulated_bench.h"
#include "wire_recorder.h"

#include <vector>

namespace orvalin::testing
{

// A host connected to a simulated bench on the virtual clock, with every packet recorded.
struct SimLink {
    explicit SimLink(const std::vector<onewire::RomCode>& roms, bool strict = false);

    link::VirtualClock clock;
    sim::SimulatedBench bench;
    link::LinkState link;
    link::Pacer pacer{clock};
    link::BridgeSession bus{link, pacer};
    sim::SimTransport* transport = nullptr; // owned by link.PortHandle
    WireRecorder* wire = nullptr;           // owned by link.PortHandle

    // The trace from `from` on, with the pause after the last packet counted to now.
    std::string trace() const { return wire->traceText(clock.now()); }
};

// The ROM code the golden traces address.
onewire::RomCode goldenRom();

} // namespace orvalin::testing
