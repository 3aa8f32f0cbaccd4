#include "link/clock_portable.h"

#include <thread>

#ifdef _WIN32
// windows.h first: the other headers rest on its types.
#include <windows.h>

#include <timeapi.h>
#endif

namespace orvalin::link
{

namespace
{
#ifdef _WIN32
constexpr UINT kTimerResolutionMs = 1;
#endif
} // namespace

PortableClock::PortableClock()
{
#ifdef _WIN32
    timeBeginPeriod(kTimerResolutionMs);
#endif
}

PortableClock::~PortableClock()
{
#ifdef _WIN32
    timeEndPeriod(kTimerResolutionMs);
#endif
}

Nanos PortableClock::now() const
{
    return std::chrono::duration_cast<Nanos>(std::chrono::steady_clock::now().time_since_epoch());
}

void PortableClock::coarseSleepUntil(Nanos wakeAt)
{
    std::this_thread::sleep_until(std::chrono::steady_clock::time_point(
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(wakeAt)));
}

} // namespace orvalin::link
