#include "link/serial_port.h"

#include "link/serial_qt.h"
#if ORVALIN_POSIX_IO
#include "link/serial_posix.h"
#endif

#include <QFileInfo>
#include <QSerialPort>
#include <QSerialPortInfo>

#include <algorithm>

namespace orvalin::link
{

namespace
{

constexpr qint32 kBaudRate = 115200;

std::string systemReason(const QSerialPort& port)
{
    return port.errorString().toStdString();
}

// Why Qt could not open the port, where the POSIX path cannot say better. Qt reports a port another
// program holds (its lock file, TIOCEXCL, or Windows's sharing rule) as a permission error too: the
// device file's own permissions tell the two apart.
LinkError::Cause causeFromQt(QSerialPort::SerialPortError error, const std::string& path)
{
    switch (error) {
    case QSerialPort::DeviceNotFoundError:
        return LinkError::Cause::NotFound;
    case QSerialPort::PermissionError: {
#ifdef _WIN32
        (void)path;
        return LinkError::Cause::Busy;
#else
        const QFileInfo device(QString::fromStdString(path));
        return device.isReadable() && device.isWritable() ? LinkError::Cause::Busy
                                                          : LinkError::Cause::NoPermission;
#endif
    }
    default:
        return LinkError::Cause::Other;
    }
}

} // namespace

std::string resolvePortPath(const std::string& portName)
{
#ifdef _WIN32
    return portName;
#else
    if (portName.find('/') != std::string::npos)
        return portName;
    return "/dev/" + portName;
#endif
}

std::vector<PortInfo> systemPorts()
{
    std::vector<PortInfo> ports;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        PortInfo port;
        port.path = info.systemLocation().toStdString();
        port.description = info.description().toStdString();
        port.manufacturer = info.manufacturer().toStdString();
        port.serialNumber = info.serialNumber().toStdString();
        if (info.hasVendorIdentifier())
            port.vendorId = info.vendorIdentifier();
        if (info.hasProductIdentifier())
            port.productId = info.productIdentifier();
        ports.push_back(std::move(port));
    }
    std::sort(ports.begin(), ports.end(),
              [](const PortInfo& a, const PortInfo& b) { return a.path < b.path; });
    return ports;
}

std::vector<std::string> systemPortNames()
{
    std::vector<std::string> names;
    for (const PortInfo& port : systemPorts())
        names.push_back(port.path);
    return names;
}

OpenResult SerialPortOpener::open(const std::string& portName)
{
    using Step = LinkError::Step;
    using Cause = LinkError::Cause;
    OpenResult result;
    const std::string path = resolvePortPath(portName);
    if (portName.empty()) {
        result.failure = LinkError::of(Step::Open, Cause::NoName);
        return result;
    }
    if (path.size() > kMaxPortPathLength) {
        result.failure = LinkError::of(Step::Open, Cause::NameTooLong, path);
        return result;
    }

    auto port = std::make_unique<QSerialPort>();
    port->setPortName(QString::fromStdString(path));
    if (!port->open(QIODevice::ReadWrite)) {
        result.failure =
            LinkError::of(Step::Open, causeFromQt(port->error(), path), path, systemReason(*port));
#if ORVALIN_POSIX_IO
        const posix::OpenRefusal refusal =
            posix::whyRefused(path, port->error() == QSerialPort::PermissionError);
        if (refusal.cause != Cause::Other)
            result.failure.cause = refusal.cause;
        result.failure.device = refusal.device;
#endif
        return result;
    }

#if ORVALIN_POSIX_IO
    const int fd = static_cast<int>(port->handle());
    std::string reason;
    if (!posix::settingsReadable(fd, reason)) {
        result.failure = LinkError::of(Step::ReadSettings, Cause::Other, path, reason);
        return result;
    }
#endif

    const bool applied = port->setBaudRate(kBaudRate) && port->setDataBits(QSerialPort::Data8) &&
                         port->setParity(QSerialPort::NoParity) && port->setStopBits(QSerialPort::TwoStop) &&
                         port->setFlowControl(QSerialPort::NoFlowControl);
#if ORVALIN_POSIX_IO
    const bool checked = applied && posix::settingsApplied(fd);
#else
    const bool checked = applied;
#endif
    if (!checked) {
        result.failure = LinkError::of(Step::WriteSettings, Cause::Other, path, systemReason(*port));
        return result;
    }
    // A pseudo-terminal or a port without modem lines refuses these; that is not an error here.
    port->setDataTerminalReady(false);
    port->setRequestToSend(false);
    port->clearError();

#if ORVALIN_POSIX_IO
    posix::askForLowLatency(fd);
    if (io_ == SerialIo::Posix) {
        result.transport = posix::makeTransport(std::move(port));
        return result;
    }
#endif
    result.transport = portable::makeTransport(std::move(port));
    return result;
}

} // namespace orvalin::link
