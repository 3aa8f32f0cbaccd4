#pragma once

#include "link/transport.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace orvalin::link
{

constexpr std::size_t kPacketBufferSize = 1024;
// How long ReceivePacket waits for the first byte of a reply.
constexpr Millis kReplyTimeout{1000};

// The one record of the serial connection. The bridge counts as connected exactly while a port is
// open (PortHandle is set).
struct LinkState {
    std::unique_ptr<Transport> PortHandle;
    std::array<std::uint8_t, kPacketBufferSize> TxBuffer{};
    std::array<std::uint8_t, kPacketBufferSize> RxBuffer{};
    int TxCount = 0;
    int RxCount = 0;

    bool connected() const { return PortHandle != nullptr; }
};

// Opens and prepares the port: on success the link holds it, the buffers are cleared and both
// directions purged. The configuration packet is sent separately (configureBridge).
std::optional<LinkError> openPort(LinkState& link, PortOpener& opener, const std::string& portName);
// Closes the port; the link is disconnected afterwards. Harmless when nothing is open.
void closePort(LinkState& link);

// Sends TxBuffer[0 .. TxCount); true when the whole packet was handed to the driver.
bool SendPacket(LinkState& link);
// Waits up to `limit` for a reply and returns as soon as bytes arrive, with every queued byte in
// RxBuffer and their number in RxCount. False (RxCount 0, RxBuffer untouched) when nothing came.
bool ReceivePacket(LinkState& link, Nanos limit = kReplyTimeout);

} // namespace orvalin::link
