#pragma once

#include "link/transport.h"
#include "sim/ds24b33_model.h"
#include "sim/merrowgate_bridge.h"
#include "sim/onewire_bus.h"

#include <memory>
#include <vector>

namespace orvalin::sim
{

// A bench with no hardware: DS24B33 chips on a 1-Wire bus behind a Merrowgate bridge, all in memory.
class SimulatedBench
{
public:
    explicit SimulatedBench(const std::vector<onewire::RomCode>& roms, BridgeTiming timing = {},
                            bool strict = false);

    OneWireBus bus;
    MerrowgateBridge bridge;
    std::vector<std::shared_ptr<Ds24b33>> devices;

    Ds24b33& device(int index) { return *devices.at(static_cast<std::size_t>(index)); }
    // A new chip put onto the bus; returns its index (in `devices` and on the bus alike).
    int plugIn(const onewire::RomCode& rom);
};

// The host's end of the serial line to a simulated bridge, on a given clock: writes reach the
// bridge at once, reads wait (on that clock) for the bridge's answers.
class SimTransport final : public link::Transport
{
public:
    SimTransport(MerrowgateBridge& bridge, link::Clock& clock) : bridge_(bridge), clock_(clock) {}

    // The write with this number (from 1) fails, as a port that went away would.
    int failWriteAt = 0;
    int writes() const { return writes_; }

    bool write(std::span<const std::uint8_t> bytes) override;
    std::size_t read(std::span<std::uint8_t> into, link::Nanos limit) override;
    void purge() override { bridge_.dropArrived(clock_.now()); }

private:
    MerrowgateBridge& bridge_;
    link::Clock& clock_;
    int writes_ = 0;
};

// Opens the simulated bridge under one port name; every other name fails as a missing port would.
class SimPortOpener final : public link::PortOpener
{
public:
    SimPortOpener(SimulatedBench& bench, link::Clock& clock, std::string portName = "sim")
        : bench_(bench), clock_(clock), portName_(std::move(portName))
    {
    }

    // Applied to each transport this opener makes.
    int failWriteAt = 0;
    int opened() const { return opened_; }
    SimTransport* lastTransport() const { return last_; }

    link::OpenResult open(const std::string& portName) override;

private:
    SimulatedBench& bench_;
    link::Clock& clock_;
    std::string portName_;
    int opened_ = 0;
    SimTransport* last_ = nullptr;
};

} // namespace orvalin::sim
