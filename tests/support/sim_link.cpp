#include "sim_link.h"

namespace orvalin::testing
{

SimLink::SimLink(const std::vector<onewire::RomCode>& roms, bool strict) : bench(roms, {}, strict)
{
    auto simulated = std::make_unique<sim::SimTransport>(bench.bridge, clock);
    transport = simulated.get();
    auto recorder = std::make_unique<WireRecorder>(std::move(simulated), clock);
    wire = recorder.get();
    link.PortHandle = std::move(recorder);
}

onewire::RomCode goldenRom()
{
    return sim::makeRom(0x52'9B'4A'8B'63'21ULL);
}

} // namespace orvalin::testing
