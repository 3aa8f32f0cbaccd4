#pragma once

#include "link/clock.h"

namespace orvalin::link
{

// CLOCK_MONOTONIC and clock_nanosleep to an absolute time, with the kernel's timer slack kept small
// on Linux (its default of 50 us would add that much to every wake-up).
class PosixClock final : public PreciseClock
{
public:
    Nanos now() const override;

protected:
    void coarseSleepUntil(Nanos wakeAt) override;
};

} // namespace orvalin::link
