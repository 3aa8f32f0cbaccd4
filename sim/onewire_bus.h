#pragma once

#include "sim/onewire_device.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace orvalin::sim
{

// An open-drain 1-Wire bus: any number of devices, wired-AND.
class OneWireBus
{
public:
    // Returns the device's index on the bus.
    int attach(std::shared_ptr<OneWireDevice> device);
    // The device leaves the bus (unplugged); it no longer sees or drives anything.
    void detach(int index);
    // The device comes back onto the bus (put back into its socket).
    void reattach(int index);
    bool attached(int index) const;
    int deviceCount() const { return static_cast<int>(devices_.size()); }

    // True when some device answered with presence.
    bool reset(Moment now);
    // One time slot: the master writes `bit` (a 1 is also how it reads); returns the level sampled.
    bool touchBit(bool bit, Moment now);
    // Eight slots, least significant bit first. Reading is touchByte(0xFF).
    std::uint8_t touchByte(std::uint8_t value, Moment start, Nanos slot);

private:
    struct Entry {
        std::shared_ptr<OneWireDevice> device;
        bool attached = true;
    };
    std::vector<Entry> devices_;
};

} // namespace orvalin::sim
