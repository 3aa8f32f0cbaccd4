#include "link/serial_qt.h"

#include <QSerialPort>

namespace orvalin::link::portable
{

namespace
{

// A write of a few bytes completes at once on a line without flow control; this only bounds a
// driver that stopped accepting data.
constexpr int kWriteTimeoutMs = 30000;

class QtTransport final : public Transport
{
public:
    explicit QtTransport(std::unique_ptr<QSerialPort> port) : port_(std::move(port)) {}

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

    std::size_t read(std::span<std::uint8_t> into, Nanos limit) override
    {
        if (!port_->isOpen() || into.empty())
            return 0;
        if (port_->bytesAvailable() == 0) {
            // Qt waits in whole milliseconds; a wait shorter than one becomes one.
            const auto ms = static_cast<int>((limit.count() + 999'999) / 1'000'000);
            if (!port_->waitForReadyRead(ms)) {
                if (port_->error() != QSerialPort::NoError && port_->error() != QSerialPort::TimeoutError)
                    failed();
                return 0;
            }
        }
        const qint64 got =
            port_->read(reinterpret_cast<char*>(into.data()), static_cast<qint64>(into.size()));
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

} // namespace

std::unique_ptr<Transport> makeTransport(std::unique_ptr<QSerialPort> port)
{
    return std::make_unique<QtTransport>(std::move(port));
}

} // namespace orvalin::link::portable
