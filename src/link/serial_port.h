#pragma once

#include "link/transport.h"

#include <string>
#include <vector>

namespace orvalin::link
{

// The longest device path the program accepts for a port; longer names are refused at open.
constexpr std::size_t kMaxPortPathLength = 99;

// A bare device name ("ttyUSB0") is looked up under /dev; anything with a slash is a path.
std::string resolvePortPath(const std::string& portName);

// The serial ports the system knows, as device paths.
std::vector<std::string> systemPortNames();

// Opens real serial ports (and pseudo-terminals) with the bridge's line settings: 115200 baud,
// 8 data bits, no parity, two stop bits, no flow control, DTR and RTS inactive.
class SerialPortOpener final : public PortOpener
{
public:
    OpenResult open(const std::string& portName) override;
};

} // namespace orvalin::link
