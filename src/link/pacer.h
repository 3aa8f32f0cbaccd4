#pragma once

#include "link/clock.h"

namespace orvalin::link
{

// Spaces the packets to the bridge. The bridge has no flow control, so the pauses after each bus
// action are the protocol's only pacing. A pause counts from the moment the action completed
// (packet handed to the driver, reply taken); pauses asked for in a row add up, and the next packet
// leaves when all of them have passed. Work done between a pause and the next packet (progress,
// views) therefore happens inside the pause instead of after it.
class Pacer
{
public:
    enum class Mode {
        Deadline, // sleep to an absolute deadline counted from the last action
        Relative, // one plain relative sleep per pause, as a naive program would (benchmark baseline)
    };

    explicit Pacer(Clock& clock, Mode mode = Mode::Deadline) : clock_(clock), mode_(mode) {}

    Clock& clock() const { return clock_; }
    Mode mode() const { return mode_; }

    // A bus action has just completed; pauses count from now.
    void actionCompleted();
    // Adds a pause after the last action.
    void pause(Millis duration);
    // Returns once every pause asked for has passed.
    void awaitDue();
    // When the pauses asked for so far end.
    Nanos due() const { return due_; }

    // Sum of the pauses asked for since the last resetBudget(): what the pacing alone must cost.
    Nanos budget() const { return budget_; }
    void resetBudget() { budget_ = Nanos::zero(); }

private:
    Clock& clock_;
    Mode mode_;
    Nanos due_{};
    Nanos budget_{};
};

} // namespace orvalin::link
