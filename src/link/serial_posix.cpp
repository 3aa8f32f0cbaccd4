// The POSIX fast path under the serial port: packets and answers straight through the port's
// descriptor, the line settings checked with termios, low-latency mode asked of the driver, and the
// cause of a refused open told from the device file's permissions.
#include "link/serial_posix.h"

#include "link/clock.h"

#include <QSerialPort>

#include <cerrno>
#include <cstring>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/serial.h>
#endif

namespace orvalin::link::posix
{

namespace
{

// A write of a few bytes completes at once on a line without flow control; this only bounds a
// driver that stopped accepting data.
constexpr int kWriteTimeoutMs = 30000;

class DescriptorTransport final : public Transport
{
public:
    explicit DescriptorTransport(std::unique_ptr<QSerialPort> port) : port_(std::move(port)) {}

    // Packets go straight to the port's descriptor: QSerialPort's own buffered write path costs
    // some 20 us a packet, which over the hundreds of packets of a transaction adds up to more than
    // the pacing may lose. Nothing else ever writes to the port, so its write buffer stays empty.
    bool write(std::span<const std::uint8_t> bytes) override
    {
        if (!port_->isOpen())
            return false;
        const int fd = static_cast<int>(port_->handle());
        std::size_t written = 0;
        while (written < bytes.size()) {
            const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
            if (n > 0) {
                written += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && errno == EAGAIN) {
                pollfd ready{fd, POLLOUT, 0};
                if (::poll(&ready, 1, kWriteTimeoutMs) > 0 && (ready.revents & POLLOUT))
                    continue;
            }
            return failed();
        }
        return true;
    }

    // Replies are read from the descriptor as well, once whatever QSerialPort itself took in while
    // the line was idle (its notifier runs only between transactions) has been handed out.
    std::size_t read(std::span<std::uint8_t> into, Nanos limit) override
    {
        if (!port_->isOpen() || into.empty())
            return 0;
        if (port_->bytesAvailable() > 0) {
            const qint64 got =
                port_->read(reinterpret_cast<char*>(into.data()), static_cast<qint64>(into.size()));
            return got > 0 ? static_cast<std::size_t>(got) : 0;
        }
        const int fd = static_cast<int>(port_->handle());
        const Nanos deadline = systemClock().now() + limit;
        for (;;) {
            if (const std::size_t got = readNow(fd, into))
                return got;
            if (!port_->isOpen())
                return 0;
            const Nanos left = deadline - systemClock().now();
            if (left <= Nanos::zero())
                return 0;
            pollfd ready{fd, POLLIN, 0};
            const timespec wait{static_cast<time_t>(left.count() / 1'000'000'000),
                                static_cast<long>(left.count() % 1'000'000'000)};
            if (::ppoll(&ready, 1, &wait, nullptr) > 0 && (ready.revents & (POLLHUP | POLLERR | POLLNVAL))) {
                // The far end hung up; take what it sent before that, then the line is gone.
                if (const std::size_t got = readNow(fd, into))
                    return got;
                failed();
                return 0;
            }
        }
    }

    void purge() override
    {
        if (port_->isOpen())
            port_->clear(QSerialPort::AllDirections);
    }

private:
    // Whatever is queued now (0 when nothing is: the port is set to return at once). A read error
    // means the line is gone and closes it.
    std::size_t readNow(int fd, std::span<std::uint8_t> into)
    {
        for (;;) {
            const ssize_t n = ::read(fd, into.data(), into.size());
            if (n >= 0)
                return static_cast<std::size_t>(n);
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN)
                failed();
            return 0;
        }
    }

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
    return std::make_unique<DescriptorTransport>(std::move(port));
}

bool settingsReadable(int fd, std::string& reason)
{
    termios tio{};
    if (tcgetattr(fd, &tio) != 0) {
        reason = std::strerror(errno);
        return false;
    }
    return true;
}

bool settingsApplied(int fd)
{
    termios tio{};
    if (tcgetattr(fd, &tio) != 0)
        return false;
    return cfgetospeed(&tio) == B115200 && (tio.c_cflag & CSIZE) == CS8 && (tio.c_cflag & PARENB) == 0 &&
           (tio.c_cflag & CSTOPB) != 0;
}

bool askForLowLatency(int fd)
{
#ifdef __linux__
    serial_struct serial{};
    if (::ioctl(fd, TIOCGSERIAL, &serial) != 0)
        return false;
    serial.flags |= ASYNC_LOW_LATENCY;
    return ::ioctl(fd, TIOCSSERIAL, &serial) == 0;
#else
    (void)fd;
    return false;
#endif
}

OpenRefusal whyRefused(const std::string& path, bool qtSaysPermission)
{
    OpenRefusal refusal;
    struct stat status {
    };
    if (::stat(path.c_str(), &status) != 0) {
        refusal.cause = LinkError::Cause::NotFound;
        return refusal;
    }
    DeviceAccess device;
    device.mode = static_cast<unsigned>(status.st_mode) & 07777U;
    if (const group* owningGroup = ::getgrgid(status.st_gid))
        device.group = owningGroup->gr_name;
    else
        device.group = std::to_string(status.st_gid);
    if (const passwd* owner = ::getpwuid(status.st_uid))
        device.owner = owner->pw_name;
    else
        device.owner = std::to_string(status.st_uid);
    refusal.device = device;
    if (::access(path.c_str(), R_OK | W_OK) != 0)
        refusal.cause = LinkError::Cause::NoPermission;
    else if (qtSaysPermission) // its lock file, or TIOCEXCL: another program holds the port
        refusal.cause = LinkError::Cause::Busy;
    return refusal;
}

} // namespace orvalin::link::posix
