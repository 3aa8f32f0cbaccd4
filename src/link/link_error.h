#pragma once

#include "link/port_access.h"

#include <optional>
#include <string>

namespace orvalin::link
{

// Where the line to the bridge failed. Front ends turn it into words; the core only names the step,
// and for a port that would not open, the cause as far as the system lets it be told.
struct LinkError {
    enum class Step {
        Open,          // the device could not be opened
        ReadSettings,  // its line settings could not be read
        WriteSettings, // the line settings could not be applied
        Configure,     // the bridge's configuration packet could not be sent
        Send,          // a packet could not be handed to the line
        Receive,       // no reply arrived in time
    };
    enum class Cause {
        Other,        // see systemReason
        NoName,       // no port name was given
        NameTooLong,  // the device path is longer than the program accepts
        NotFound,     // no such device
        NoPermission, // the user may not open it
        Busy,         // another program holds it
    };
    Step step = Step::Open;
    Cause cause = Cause::Other;
    std::string port;                   // the device path that was tried, when one was
    std::string systemReason;           // what the operating system said, when it said anything
    std::optional<DeviceAccess> device; // who may open the device file, when it could be told

    static LinkError of(Step step, Cause cause = Cause::Other, std::string port = {}, std::string reason = {})
    {
        LinkError error;
        error.step = step;
        error.cause = cause;
        error.port = std::move(port);
        error.systemReason = std::move(reason);
        return error;
    }

    friend bool operator==(const LinkError&, const LinkError&) = default;
};

} // namespace orvalin::link
