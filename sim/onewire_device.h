#pragma once

#include "link/clock.h"

namespace orvalin::sim
{

using link::Nanos;

// When a bus action happened. In process both bounds are the same moment. Over a pseudo-terminal the
// simulator learns of a packet only when it reads it, so the action happened some time between the
// two. One rule serves the bridge and the chips alike: a time span (a bus action, a chip's
// programming time) runs from its earliest possible start, and whatever must wait for it is judged at
// its latest possible moment, so the simulator's own lateness never shows as a busy chip or an
// overrun.
struct Moment {
    Nanos early{};
    Nanos late{};
    static Moment at(Nanos t) { return {t, t}; }
    Moment operator+(Nanos d) const { return {early + d, late + d}; }
};

// A device on the simulated 1-Wire bus, seen one time slot at a time. In every slot each device
// first says what it leaves on the line (drive: false pulls it low), the bus combines them with the
// master's own level (wired-AND), and then every device samples the result.
class OneWireDevice
{
public:
    virtual ~OneWireDevice() = default;
    // A reset pulse: the device answers with presence and waits for a ROM command.
    virtual void resetPulse(Moment now) = 0;
    virtual bool drive(Moment now) = 0;
    virtual void sample(bool level, Moment now) = 0;
};

} // namespace orvalin::sim
