#pragma once

#include "link/bridge_session.h"

#include <string>

namespace orvalin::onewire {

// How a bus transaction ended.
struct Outcome {
    enum class Kind {
        Success,
        SendFailed,    // a packet could not be sent
        ReceiveFailed, // the bridge did not answer a read
        TwoOnes,       // search: a bit and its complement both read 1 (no device answered)
        CrcError,      // search: a ROM code failed its CRC-8
        DeviceRefused, // the device did not take the data or refused the copy
    };

    Kind kind = Kind::Success;
    std::string detail; // the user's explanation of a device refusal

    static Outcome success() { return {}; }
    static Outcome refused(std::string why) { return {Kind::DeviceRefused, std::move(why)}; }
    static Outcome linkFailure(link::LinkFault fault)
    {
        return {fault == link::LinkFault::Send ? Kind::SendFailed : Kind::ReceiveFailed, {}};
    }

    bool ok() const { return kind == Kind::Success; }
    // Failures that leave the bus state unknown end the connection; a device's refusal does not.
    bool dropsConnection() const { return kind != Kind::Success && kind != Kind::DeviceRefused; }
    // The message shown for a failure.
    std::string failureText() const;
};

// Runs a transaction body and turns a link failure inside it into its outcome. Nothing more is sent
// after the failing packet.
template <typename Body>
Outcome guarded(Body&& body)
{
    try {
        return body();
    } catch (const link::LinkFailure& failure) {
        return Outcome::linkFailure(failure.fault());
    }
}

} // namespace orvalin::onewire
