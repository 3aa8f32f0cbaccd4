#include "sim/onewire_bus.h"

namespace orvalin::sim
{

int OneWireBus::attach(std::shared_ptr<OneWireDevice> device)
{
    devices_.push_back({std::move(device), true});
    return static_cast<int>(devices_.size()) - 1;
}

void OneWireBus::detach(int index)
{
    if (index >= 0 && index < deviceCount())
        devices_[static_cast<std::size_t>(index)].attached = false;
}

void OneWireBus::reattach(int index)
{
    if (index >= 0 && index < deviceCount())
        devices_[static_cast<std::size_t>(index)].attached = true;
}

bool OneWireBus::attached(int index) const
{
    return index >= 0 && index < deviceCount() && devices_[static_cast<std::size_t>(index)].attached;
}

bool OneWireBus::reset(Moment now)
{
    bool presence = false;
    for (Entry& entry : devices_) {
        if (entry.attached) {
            entry.device->resetPulse(now);
            presence = true;
        }
    }
    return presence;
}

bool OneWireBus::touchBit(bool bit, Moment now)
{
    bool level = bit;
    for (Entry& entry : devices_) {
        if (entry.attached && !entry.device->drive(now))
            level = false;
    }
    for (Entry& entry : devices_) {
        if (entry.attached)
            entry.device->sample(level, now);
    }
    return level;
}

std::uint8_t OneWireBus::touchByte(std::uint8_t value, Moment start, Nanos slot)
{
    std::uint8_t result = 0;
    for (int i = 0; i < 8; ++i) {
        if (touchBit(((value >> i) & 1U) != 0, start + i * slot))
            result = static_cast<std::uint8_t>(result | (1U << i));
    }
    return result;
}

} // namespace orvalin::sim
