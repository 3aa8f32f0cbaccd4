#include "pty_pair.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace orvalin::testing
{

PtyPair::PtyPair()
{
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
        return;
    slavePath_ = ptsname(master_);
    keeper_ = ::open(slavePath_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios tio{};
    if (keeper_ >= 0 && tcgetattr(keeper_, &tio) == 0) {
        cfmakeraw(&tio);
        tcsetattr(keeper_, TCSANOW, &tio);
    }
}

PtyPair::~PtyPair()
{
    if (keeper_ >= 0)
        ::close(keeper_);
    if (master_ >= 0)
        ::close(master_);
}

std::vector<unsigned char> PtyPair::readAvailable(int timeoutMs)
{
    std::vector<unsigned char> bytes;
    pollfd fd{master_, POLLIN, 0};
    while (::poll(&fd, 1, bytes.empty() ? timeoutMs : 50) > 0 && (fd.revents & POLLIN)) {
        unsigned char buffer[256];
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n <= 0)
            break;
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    return bytes;
}

void PtyPair::send(const std::vector<unsigned char>& bytes)
{
    if (!bytes.empty()) {
        [[maybe_unused]] const ssize_t n = ::write(master_, bytes.data(), bytes.size());
    }
}

} // namespace orvalin::testing
