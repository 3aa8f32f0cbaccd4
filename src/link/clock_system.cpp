#include "link/clock.h"

#if ORVALIN_POSIX_IO
#include "link/clock_posix.h"
#else
#include "link/clock_portable.h"
#endif

namespace orvalin::link
{

PreciseClock& systemClock()
{
#if ORVALIN_POSIX_IO
    static PosixClock clock;
#else
    static PortableClock clock;
#endif
    return clock;
}

} // namespace orvalin::link
