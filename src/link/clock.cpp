#include "link/clock.h"

#include <algorithm>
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

inline void cpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

} // namespace

void PreciseClock::sleepUntil(Nanos deadline)
{
    const long long margin = marginNs_.load(std::memory_order_relaxed);
    const Nanos wakeAt = deadline - Nanos(margin);
    if (now() < wakeAt) {
        coarseSleepUntil(wakeAt);
        const long long late = (now() - wakeAt).count();
        const long long next =
            late > margin ? margin + kMarginStepsUp * kMarginStepNs : margin - kMarginStepNs;
        marginNs_.store(std::clamp(next, kMinMarginNs, kMaxMarginNs), std::memory_order_relaxed);
    }
    while (now() < deadline)
        cpuRelax();
}

void PreciseClock::sleepFor(Nanos duration)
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

} // namespace orvalin::link
