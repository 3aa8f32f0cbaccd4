#include "link/connection.h"

namespace orvalin::link
{

std::optional<LinkError> Connection::open(PortOpener& opener, const std::string& portName)
{
    close(); // and the session with it
    return openPort(state_, opener, portName);
}

std::optional<LinkError> Connection::configure()
{
    if (configureBridge(state_, pacer_))
        return std::nullopt;
    return LinkError::of(LinkError::Step::Configure, LinkError::Cause::Other);
}

std::optional<LinkError> Connection::connect(PortOpener& opener, const std::string& portName)
{
    if (auto failure = open(opener, portName))
        return failure;
    auto failure = configure();
    if (failure)
        close();
    return failure;
}

void Connection::close()
{
    closePort(state_);
    session_.restart();
}

} // namespace orvalin::link
