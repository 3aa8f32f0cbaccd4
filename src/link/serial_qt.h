#pragma once

#include "link/transport.h"

#include <memory>

class QSerialPort;

namespace orvalin::link::portable
{

// Packets and answers through QSerialPort's own buffered I/O: wherever Qt runs, at some 20 us a
// packet more than the POSIX descriptor path.
std::unique_ptr<Transport> makeTransport(std::unique_ptr<QSerialPort> port);

} // namespace orvalin::link::portable
