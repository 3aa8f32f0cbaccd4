#pragma once

#include "link/clock.h"

namespace orvalin::link
{

// std::chrono's steady clock and std::this_thread::sleep_until, for systems without the POSIX
// clock. On Windows the system timer is asked for 1 ms resolution while the clock exists (its
// default of 15.6 ms would make every 1 ms pause a 15 ms one).
class PortableClock final : public PreciseClock
{
public:
    PortableClock();
    ~PortableClock() override;
    PortableClock(const PortableClock&) = delete;
    PortableClock& operator=(const PortableClock&) = delete;

    Nanos now() const override;

protected:
    void coarseSleepUntil(Nanos wakeAt) override;
};

} // namespace orvalin::link
