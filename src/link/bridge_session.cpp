#include "link/bridge_session.h"

#include "link/bridge_commands.h"

namespace orvalin::link
{

bool configureBridge(LinkState& link, Pacer& pacer)
{
    pacer.awaitDue();
    if (!CmdConfigure(link))
        return false;
    pacer.actionCompleted();
    pacer.pause(kPacketPause);
    return true;
}

template <typename Send> void BridgeSession::send(Send&& command, Millis after)
{
    pacer_.awaitDue();
    if (!command())
        throw LinkFailure(LinkError::Step::Send);
    pacer_.actionCompleted();
    pacer_.pause(after);
}

std::uint8_t BridgeSession::receive()
{
    pacer_.awaitDue();
    if (!ReceivePacket(link_))
        throw LinkFailure(LinkError::Step::Receive);
    pacer_.actionCompleted();
    // Replies are one byte; anything read with it is not part of this answer.
    return link_.RxBuffer[0];
}

void BridgeSession::reset(Millis after)
{
    send([this] { return CmdReset(link_); }, after);
}

void BridgeSession::writeByte(std::uint8_t value, Millis after)
{
    send([this, value] { return CmdWriteByte(link_, value); }, after);
}

std::uint8_t BridgeSession::readByte(Millis afterReply)
{
    send([this] { return CmdReadByte(link_); }, kPacketPause);
    const std::uint8_t value = receive();
    pacer_.pause(afterReply);
    return value;
}

void BridgeSession::writeBit(int bit, Millis after)
{
    send([this, bit] { return CmdWriteBit(link_, bit); }, after);
}

int BridgeSession::readBit()
{
    send([this] { return CmdReadBit(link_); }, kPacketPause);
    return bitFromAnswer(receive());
}

} // namespace orvalin::link
