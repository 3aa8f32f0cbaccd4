#include "link/link_state.h"

#include <algorithm>

namespace orvalin::link
{

std::optional<LinkError> openPort(LinkState& link, PortOpener& opener, const std::string& portName)
{
    OpenResult opened = opener.open(portName);
    if (!opened.transport)
        return std::move(opened.failure);
    link.PortHandle = std::move(opened.transport);
    link.TxBuffer.fill(0);
    link.TxCount = 0;
    // Bytes that arrived before the connection (or a previous session's leftovers) must not be
    // taken as the first reply.
    link.PortHandle->purge();
    return std::nullopt;
}

void closePort(LinkState& link)
{
    link.PortHandle.reset();
}

bool SendPacket(LinkState& link)
{
    if (!link.PortHandle || link.TxCount <= 0 || link.TxCount > static_cast<int>(kPacketBufferSize))
        return false;
    return link.PortHandle->write(
        std::span<const std::uint8_t>(link.TxBuffer.data(), static_cast<std::size_t>(link.TxCount)));
}

bool ReceivePacket(LinkState& link, Nanos limit)
{
    if (!link.PortHandle) {
        link.RxCount = 0;
        return false;
    }
    // Read into a scratch buffer first so that a failed wait leaves RxBuffer as it was.
    std::array<std::uint8_t, kPacketBufferSize> incoming{};
    const std::size_t count = link.PortHandle->read(incoming, limit);
    link.RxCount = static_cast<int>(count);
    if (count == 0)
        return false;
    std::copy_n(incoming.begin(), count, link.RxBuffer.begin());
    return true;
}

} // namespace orvalin::link
