#pragma once

#include "link/link_state.h"
#include "link/pacer.h"

#include <cstdint>
#include <exception>

namespace orvalin::link {

// The fixed pauses of the protocol. They are the bridge's only pacing, so they are a contract.
constexpr Millis kPacketPause{1};           // after every packet and every byte reply
constexpr Millis kFunctionCommandPause{10}; // after a DS24B33 function command
constexpr Millis kCopyAuthorizationPause{10}; // after E/S, the last authorization byte of a copy
constexpr Millis kReadBackPause{10};        // after each scratchpad byte read back before a copy
constexpr Millis kPhaseResetPause{200};     // after the reset closing each phase of a page write
constexpr Millis kLoopEndPause{1};          // once more at the end of every loop over data bytes

enum class LinkFault {
    Send,    // a packet could not be handed to the line
    Receive, // no reply arrived in time
};

// Thrown by BridgeSession when the link fails; a transaction ends there, nothing more is sent.
class LinkFailure : public std::exception {
public:
    explicit LinkFailure(LinkFault fault) : fault_(fault) {}
    LinkFault fault() const { return fault_; }
    const char* what() const noexcept override
    {
        return fault_ == LinkFault::Send ? "packet could not be sent" : "no reply from the bridge";
    }

private:
    LinkFault fault_;
};

// Sends the bridge its configuration packet. Nothing answers it, but the next packet still waits the
// usual pause, so that a transaction started at once does not run into it on the line.
bool configureBridge(LinkState& link, Pacer& pacer);

// One bus action per call, each followed by its pause. A read is the read command, a pause, the
// reply, and the pause after the reply.
class BridgeSession {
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
    LinkState& link() { return link_; }

private:
    template <typename Send>
    void send(Send&& command, Millis after);
    std::uint8_t receive();

    LinkState& link_;
    Pacer& pacer_;
};

} // namespace orvalin::link
