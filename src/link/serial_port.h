#pragma once

#include "link/transport.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvalin::link
{

// The longest device path the program accepts for a port; longer names are refused at open.
constexpr std::size_t kMaxPortPathLength = 99;

// A bare device name ("ttyUSB0") is looked up under /dev on POSIX systems; anything with a slash is
// a path. On Windows a name is used as it is (COM3).
std::string resolvePortPath(const std::string& portName);

// A serial port the system knows, with what it tells of the device behind it.
struct PortInfo {
    std::string path;
    std::string description;  // "FT232R USB UART"
    std::string manufacturer; // "FTDI"
    std::string serialNumber;
    std::optional<std::uint16_t> vendorId;
    std::optional<std::uint16_t> productId;
};

// The serial ports the system knows, by path.
std::vector<PortInfo> systemPorts();
std::vector<std::string> systemPortNames();

// How packets reach the port: straight through its POSIX descriptor (the fast path), or through
// QSerialPort's own I/O wherever Qt runs.
enum class SerialIo { Posix, Portable };
#if ORVALIN_POSIX_IO
constexpr SerialIo kDefaultSerialIo = SerialIo::Posix;
#else
constexpr SerialIo kDefaultSerialIo = SerialIo::Portable;
#endif

// Opens real serial ports (and pseudo-terminals) with the bridge's line settings: 115200 baud,
// 8 data bits, no parity, two stop bits, no flow control, DTR and RTS inactive; and asks the driver
// for low latency where it can.
class SerialPortOpener final : public PortOpener
{
public:
    explicit SerialPortOpener(SerialIo io = kDefaultSerialIo) : io_(io) {}
    OpenResult open(const std::string& portName) override;

private:
    SerialIo io_;
};

} // namespace orvalin::link
