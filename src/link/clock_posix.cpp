#include "link/clock_posix.h"

#include <cerrno>
#include <ctime>
#ifdef __linux__
#include <sys/prctl.h>
#endif

namespace orvalin::link
{

namespace
{

timespec toTimespec(Nanos t)
{
    const auto ns = t.count();
    return timespec{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
}

void keepTimerSlackSmall()
{
#ifdef __linux__
    thread_local bool done = false;
    if (!done) {
        prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
        done = true;
    }
#endif
}

} // namespace

Nanos PosixClock::now() const
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return Nanos(static_cast<long long>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec);
}

void PosixClock::coarseSleepUntil(Nanos wakeAt)
{
    keepTimerSlackSmall();
    const timespec ts = toTimespec(wakeAt);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

} // namespace orvalin::link
