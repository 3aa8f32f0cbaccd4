#pragma once

#include "link/link_error.h"
#include "link/transport.h"

#include <memory>
#include <optional>
#include <string>

class QSerialPort;

namespace orvalin::link::posix
{

// Packets and answers through the descriptor of a port QSerialPort has opened and set up.
std::unique_ptr<Transport> makeTransport(std::unique_ptr<QSerialPort> port);

// termios: the settings can be read; they are 115200 baud, 8 data bits, no parity, 2 stop bits.
bool settingsReadable(int fd, std::string& reason);
bool settingsApplied(int fd);

// USB serial adapters hold received bytes until a latency timer fires (16 ms by default on FTDI
// chips). In low-latency mode Linux's ftdi_sio sets that timer to 1 ms; any user may ask for it. A
// pseudo-terminal or a plain UART refuses or ignores the request, which is fine.
bool askForLowLatency(int fd);

// Why the device file could not be opened: missing, not ours to open, or held by another program.
struct OpenRefusal {
    LinkError::Cause cause = LinkError::Cause::Other;
    std::optional<DeviceAccess> device; // who may open the device file
};
OpenRefusal whyRefused(const std::string& path, bool qtSaysPermission);

} // namespace orvalin::link::posix
