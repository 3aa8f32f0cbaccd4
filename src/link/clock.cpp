#include "link/clock.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <sys/prctl.h>
#include <thread>

namespace orvalin::link
{

namespace
{

constexpr long long kMinMarginNs = 20'000;
constexpr long long kMaxMarginNs = 250'000;
// Step of the quantile estimate: up by 19 steps when a wake-up was later than the margin, down by
// one otherwise, which settles at the 95th percentile of the lateness.
constexpr long long kMarginStepNs = 1'000;
constexpr long long kMarginStepsUp = 19;

timespec toTimespec(Nanos t)
{
    const auto ns = t.count();
    return timespec{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
}

Nanos monotonicNow()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return Nanos(static_cast<long long>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec);
}

// The kernel's default timer slack of 50 us would add that much to every wake-up.
void keepTimerSlackSmall()
{
    thread_local bool done = false;
    if (!done) {
        prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
        done = true;
    }
}

inline void cpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

} // namespace

Nanos SteadyClock::now() const
{
    return monotonicNow();
}

void SteadyClock::sleepUntil(Nanos deadline)
{
    keepTimerSlackSmall();
    const long long margin = marginNs_.load(std::memory_order_relaxed);
    const Nanos wakeAt = deadline - Nanos(margin);
    if (monotonicNow() < wakeAt) {
        const timespec ts = toTimespec(wakeAt);
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
        }
        const long long late = (monotonicNow() - wakeAt).count();
        const long long next =
            late > margin ? margin + kMarginStepsUp * kMarginStepNs : margin - kMarginStepNs;
        marginNs_.store(std::clamp(next, kMinMarginNs, kMaxMarginNs), std::memory_order_relaxed);
    }
    while (monotonicNow() < deadline)
        cpuRelax();
}

void SteadyClock::sleepFor(Nanos duration)
{
    std::this_thread::sleep_for(duration);
}

void VirtualClock::sleepUntil(Nanos deadline)
{
    long long current = now_.load(std::memory_order_acquire);
    while (deadline.count() > current &&
           !now_.compare_exchange_weak(current, deadline.count(), std::memory_order_acq_rel)) {
    }
}

SteadyClock& systemClock()
{
    static SteadyClock clock;
    return clock;
}

} // namespace orvalin::link
