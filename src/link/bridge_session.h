#pragma once

#include "link/link_error.h"
#include "link/link_state.h"
#include "link/pacer.h"

#include <cstdint>
#include <exception>

namespace orvalin::link
{

// The bridge's own pacing: after every packet, and after every reply taken, the next packet waits
// this long. Longer pauses (a chip's command time, its programming time) are the chip's business
// and are asked for by the code that knows the chip.
constexpr Millis kPacketPause{1};

// Thrown by BridgeSession when the line fails (step Send or Receive); a transaction ends there and
// nothing more is sent.
class LinkFailure : public std::exception
{
public:
    explicit LinkFailure(LinkError::Step step) : error_{step, LinkError::Cause::Other, {}, {}} {}
    const LinkError& error() const { return error_; }
    const char* what() const noexcept override { return "bridge line failure"; }

private:
    LinkError error_;
};

// Sends the bridge its configuration packet. Nothing answers it, but the next packet still waits the
// usual pause, so that a transaction started at once does not run into it on the line.
bool configureBridge(LinkState& link, Pacer& pacer);

// One bus action per call, each followed by its pause. A read is the read command, a pause, the
// reply, and the pause after the reply.
class BridgeSession
{
public:
    BridgeSession(LinkState& link, Pacer& pacer) : link_(link), pacer_(pacer) {}

    void reset(Millis after = kPacketPause);
    void writeByte(std::uint8_t value, Millis after = kPacketPause);
    std::uint8_t readByte(Millis afterReply = kPacketPause);
    void writeBit(int bit, Millis after = kPacketPause);
    // A read time slot; no pause follows its reply.
    int readBit();
    // An extra pause where no packet precedes it (the end of a loop).
    void pause(Millis duration) { pacer_.pause(duration); }
    // Waits out the pause after the last action, so the transaction ends only when it has passed.
    void finish() { pacer_.awaitDue(); }

    Pacer& pacer() { return pacer_; }

private:
    template <typename Send> void send(Send&& command, Millis after);
    std::uint8_t receive();

    LinkState& link_;
    Pacer& pacer_;
};

} // namespace orvalin::link
