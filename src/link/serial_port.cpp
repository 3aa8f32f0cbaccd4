#include "link/serial_port.h"

#include <QSerialPort>
#include <QSerialPortInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <termios.h>

namespace orvalin::link {

namespace {

constexpr qint32 kBaudRate = 115200;
// A write of a few bytes completes at once on a line without flow control; this only bounds a
// driver that stopped accepting data.
constexpr int kWriteTimeoutMs = 30000;

std::string systemReason(const QSerialPort& port) { return port.errorString().toStdString(); }

class SerialTransport final : public Transport {
public:
    explicit SerialTransport(std::unique_ptr<QSerialPort> port) : port_(std::move(port)) {}

    bool write(std::span<const std::uint8_t> bytes) override
    {
        if (!port_->isOpen())
            return false;
        const auto size = static_cast<qint64>(bytes.size());
        if (port_->write(reinterpret_cast<const char*>(bytes.data()), size) != size)
            return failed();
        while (port_->bytesToWrite() > 0) {
            if (!port_->waitForBytesWritten(kWriteTimeoutMs))
                return failed();
        }
        return true;
    }

    std::size_t read(std::span<std::uint8_t> into, Millis limit) override
    {
        if (!port_->isOpen())
            return 0;
        if (port_->bytesAvailable() == 0 && !port_->waitForReadyRead(static_cast<int>(limit.count()))) {
            if (port_->error() != QSerialPort::NoError && port_->error() != QSerialPort::TimeoutError)
                failed();
            return 0;
        }
        const qint64 got = port_->read(reinterpret_cast<char*>(into.data()), static_cast<qint64>(into.size()));
        return got > 0 ? static_cast<std::size_t>(got) : 0;
    }

    void purge() override
    {
        if (port_->isOpen())
            port_->clear(QSerialPort::AllDirections);
    }

private:
    // After a hang-up the port reports the same error on every call; close it at the first one so
    // that the transaction fails cleanly instead of spinning on it.
    bool failed()
    {
        port_->close();
        return false;
    }

    std::unique_ptr<QSerialPort> port_;
};

bool lineSettingsReadable(int fd, std::string& reason)
{
    termios tio{};
    if (tcgetattr(fd, &tio) != 0) {
        reason = std::strerror(errno);
        return false;
    }
    return true;
}

bool lineSettingsApplied(int fd)
{
    termios tio{};
    if (tcgetattr(fd, &tio) != 0)
        return false;
    return cfgetospeed(&tio) == B115200 && (tio.c_cflag & CSIZE) == CS8 && (tio.c_cflag & PARENB) == 0 &&
           (tio.c_cflag & CSTOPB) != 0;
}

} // namespace

std::string resolvePortPath(const std::string& portName)
{
    if (portName.find('/') != std::string::npos)
        return portName;
    return "/dev/" + portName;
}

std::vector<std::string> systemPortNames()
{
    std::vector<std::string> names;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        names.push_back(info.systemLocation().toStdString());
    std::sort(names.begin(), names.end());
    return names;
}

OpenResult SerialPortOpener::open(const std::string& portName)
{
    OpenResult result;
    const std::string path = resolvePortPath(portName);
    if (portName.empty()) {
        result.failure = {OpenFailure::Step::Open, "no port name given"};
        return result;
    }
    if (path.size() > kMaxPortPathLength) {
        result.failure = {OpenFailure::Step::Open, "the port name is longer than 99 characters"};
        return result;
    }

    auto port = std::make_unique<QSerialPort>();
    port->setPortName(QString::fromStdString(path));
    if (!port->open(QIODevice::ReadWrite)) {
        result.failure = {OpenFailure::Step::Open, path + ": " + systemReason(*port)};
        return result;
    }

    std::string reason;
    if (!lineSettingsReadable(static_cast<int>(port->handle()), reason)) {
        result.failure = {OpenFailure::Step::ReadSettings, path + ": " + reason};
        return result;
    }

    const bool applied = port->setBaudRate(kBaudRate) && port->setDataBits(QSerialPort::Data8) &&
                         port->setParity(QSerialPort::NoParity) && port->setStopBits(QSerialPort::TwoStop) &&
                         port->setFlowControl(QSerialPort::NoFlowControl);
    if (!applied || !lineSettingsApplied(static_cast<int>(port->handle()))) {
        result.failure = {OpenFailure::Step::WriteSettings, path + ": " + systemReason(*port)};
        return result;
    }
    // A pseudo-terminal or a port without modem lines refuses these; that is not an error here.
    port->setDataTerminalReady(false);
    port->setRequestToSend(false);
    port->clearError();

    result.transport = std::make_unique<SerialTransport>(std::move(port));
    return result;
}

} // namespace orvalin::link
