#pragma once

#include "link/clock.h"

namespace orvalin::sim
{

using link::Nanos;

// A device on the simulated 1-Wire bus, seen one time slot at a time. In every slot each device
// first says what it leaves on the line (drive: false pulls it low), the bus combines them with the
// master's own level (wired-AND), and then every device samples the result.
class OneWireDevice
{
public:
    virtual ~OneWireDevice() = default;
    // A reset pulse: the device answers with presence and waits for a ROM command.
    virtual void resetPulse(Nanos now) = 0;
    virtual bool drive(Nanos now) = 0;
    virtual void sample(bool level, Nanos now) = 0;
};

} // namespace orvalin::sim
