#include "sim_link.h"

namespace orvalin::testing
{

namespace
{

// Opens the simulated bridge with a recorder of the wire around it.
class RecordingOpener final : public link::PortOpener
{
public:
    RecordingOpener(sim::SimulatedBench& bench, link::Clock& clock) : opener_(bench, clock), clock_(clock) {}

    link::OpenResult open(const std::string& portName) override
    {
        link::OpenResult opened = opener_.open(portName);
        if (opened.transport) {
            transport = opener_.lastTransport();
            auto recorder = std::make_unique<WireRecorder>(std::move(opened.transport), clock_);
            wire = recorder.get();
            opened.transport = std::move(recorder);
        }
        return opened;
    }

    sim::SimTransport* transport = nullptr;
    WireRecorder* wire = nullptr;

private:
    sim::SimPortOpener opener_;
    link::Clock& clock_;
};

} // namespace

SimLink::SimLink(const std::vector<onewire::RomCode>& roms, bool strict) : bench(roms, {}, strict)
{
    RecordingOpener opener(bench, clock);
    connection.open(opener, "sim");
    transport = opener.transport;
    wire = opener.wire;
}

onewire::RomCode goldenRom()
{
    return sim::makeRom(0x52'9B'4A'8B'63'21ULL);
}

} // namespace orvalin::testing
