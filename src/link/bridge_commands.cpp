#include "link/bridge_commands.h"

#include <algorithm>
#include <initializer_list>

namespace orvalin::link
{

namespace
{

bool sendPacket(LinkState& link, std::initializer_list<std::uint8_t> bytes)
{
    std::copy(bytes.begin(), bytes.end(), link.TxBuffer.begin());
    link.TxCount = static_cast<int>(bytes.size());
    return SendPacket(link);
}

} // namespace

bool CmdConfigure(LinkState& link)
{
    return sendPacket(link, {bridge::kConfigure[0], bridge::kConfigure[1], bridge::kConfigure[2]});
}

bool CmdReset(LinkState& link)
{
    return sendPacket(link, {bridge::kReset});
}

bool CmdWriteByte(LinkState& link, std::uint8_t value)
{
    return sendPacket(link, {bridge::kWriteByte, value});
}

bool CmdReadByte(LinkState& link)
{
    return sendPacket(link, {bridge::kReadByte});
}

bool CmdWriteBit(LinkState& link, int bit)
{
    return sendPacket(link, {bridge::kWriteBit, static_cast<std::uint8_t>(bit ? 1 : 0)});
}

bool CmdReadBit(LinkState& link)
{
    return sendPacket(link, {bridge::kReadBit});
}

} // namespace orvalin::link
