#include "sim/simulated_bench.h"

namespace orvalin::sim
{

SimulatedBench::SimulatedBench(const std::vector<onewire::RomCode>& roms, BridgeTiming timing, bool strict)
    : bridge(bus, timing, strict)
{
    for (const onewire::RomCode& rom : roms)
        plugIn(rom);
}

int SimulatedBench::plugIn(const onewire::RomCode& rom)
{
    devices.push_back(std::make_shared<Ds24b33>(rom));
    return bus.attach(devices.back());
}

bool SimTransport::write(std::span<const std::uint8_t> bytes)
{
    ++writes_;
    if (bridge_.hungUp() || writes_ == failWriteAt)
        return false;
    bridge_.receive(bytes, clock_.now());
    return true;
}

std::size_t SimTransport::read(std::span<std::uint8_t> into, link::Nanos limit)
{
    if (bridge_.hungUp())
        return 0;
    const link::Nanos deadline = clock_.now() + limit;
    const std::optional<link::Nanos> next = bridge_.nextAnswerTime();
    if (!next || *next > deadline) {
        clock_.sleepUntil(deadline);
        return 0;
    }
    if (*next > clock_.now())
        clock_.sleepUntil(*next);
    return bridge_.takeAnswers(clock_.now(), into);
}

link::OpenResult SimPortOpener::open(const std::string& portName)
{
    link::OpenResult result;
    if (portName != portName_) {
        result.failure = link::LinkError::of(link::LinkError::Step::Open, link::LinkError::Cause::NotFound,
                                             portName, "No such file or directory");
        return result;
    }
    auto transport = std::make_unique<SimTransport>(bench_.bridge, clock_);
    transport->failWriteAt = failWriteAt;
    last_ = transport.get();
    ++opened_;
    result.transport = std::move(transport);
    return result;
}

} // namespace orvalin::sim
