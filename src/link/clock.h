#pragma once

#include <atomic>
#include <chrono>

namespace orvalin::link
{

using Nanos = std::chrono::nanoseconds;
using Micros = std::chrono::microseconds;
using Millis = std::chrono::milliseconds;

// The time source every pause of the program goes through. Tests swap in a virtual clock so that a
// 17-second write runs in milliseconds and its pauses can be compared exactly.
class Clock
{
public:
    virtual ~Clock() = default;
    // Time since the clock's own origin.
    virtual Nanos now() const = 0;
    // Returns no earlier than `deadline`.
    virtual void sleepUntil(Nanos deadline) = 0;
    // A plain relative sleep, as a program that does not keep deadlines would sleep.
    virtual void sleepFor(Nanos duration) = 0;
};

// A real clock that sleeps to an absolute deadline precisely: the system's sleep is ended a little
// early and the rest is waited out on the CPU, because a plain sleep wakes 50-150 us late on a
// virtual machine, which would stretch every 1 ms pause by 5-15%. The early margin learns this
// machine's wake-up lateness (it settles at about its 95th percentile), so the wait on the CPU is
// only as long as it needs to be. Subclasses supply the system's own clock and sleep.
class PreciseClock : public Clock
{
public:
    void sleepUntil(Nanos deadline) final;
    void sleepFor(Nanos duration) override;

    // The current early-wake margin, for the benchmark's report.
    Nanos margin() const { return Nanos(marginNs_.load(std::memory_order_relaxed)); }

protected:
    // The system's sleep until `wakeAt` (on this clock's time), however late it may come back.
    virtual void coarseSleepUntil(Nanos wakeAt) = 0;

private:
    std::atomic<long long> marginNs_{80'000};
};

// Time that moves only when someone sleeps (or advances it). Safe to share between the thread that
// runs a transaction and the simulated bridge it talks to.
class VirtualClock final : public Clock
{
public:
    Nanos now() const override { return Nanos(now_.load(std::memory_order_acquire)); }
    void sleepUntil(Nanos deadline) override;
    void sleepFor(Nanos duration) override { advance(duration); }
    void advance(Nanos by) { sleepUntil(now() + by); }

private:
    std::atomic<long long> now_{0};
};

// The process-wide real clock: the POSIX one where the build has it, the portable one otherwise.
PreciseClock& systemClock();

} // namespace orvalin::link
