#include "sim/pty_server.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace orvalin::sim
{

namespace
{

// Without anything to answer, the loop still wakes this often to notice a stop request.
constexpr link::Nanos kIdleWake{100'000'000};
// While packets come in, the loop looks at the line at least this often, so that it knows to within
// about this much when a packet was sent even if its own wake-up is late.
constexpr link::Nanos kActiveWake{200'000};
// How long after the last packet the line counts as active.
constexpr link::Nanos kActiveFor{100'000'000};
// The last stretch before an answer is due is waited out on the clock, not in poll().
constexpr link::Nanos kPollMargin{300'000};

timespec toTimespec(link::Nanos duration)
{
    const auto ns = std::max<long long>(duration.count(), 0);
    return timespec{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
}

} // namespace

PtyServer::~PtyServer()
{
    hangUp();
}

bool PtyServer::open(std::string& error)
{
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
        error = std::string("cannot create a pseudo-terminal: ") + std::strerror(errno);
        return false;
    }
    const char* name = ptsname(master_);
    if (!name) {
        error = std::string("cannot name the pseudo-terminal: ") + std::strerror(errno);
        return false;
    }
    slavePath_ = name;
    slaveKeeper_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slaveKeeper_ < 0) {
        error = slavePath_ + ": " + std::strerror(errno);
        return false;
    }
    // Raw from the start: no echo, no line editing, every byte as it is.
    termios tio{};
    if (tcgetattr(slaveKeeper_, &tio) == 0) {
        cfmakeraw(&tio);
        tcsetattr(slaveKeeper_, TCSANOW, &tio);
    }
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    return true;
}

void PtyServer::hangUp()
{
    if (slaveKeeper_ >= 0)
        ::close(slaveKeeper_);
    if (master_ >= 0)
        ::close(master_);
    slaveKeeper_ = master_ = -1;
}

void PtyServer::deliverDueAnswers()
{
    std::array<std::uint8_t, 256> due{};
    const std::size_t count = bridge_.takeAnswers(clock_.now(), due);
    std::size_t written = 0;
    while (written < count) {
        const ssize_t n = ::write(master_, due.data() + written, count - written);
        if (n > 0) {
            written += static_cast<std::size_t>(n);
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
            return;
        }
    }
}

void PtyServer::run(const std::function<bool()>& interrupted, const sigset_t* waitMask)
{
    std::array<std::uint8_t, 4096> incoming{};
    link::Nanos quietAt = clock_.now(); // the input was empty at this moment
    link::Nanos lastPacket{-kActiveFor};
    while (!interrupted() && master_ >= 0) {
        deliverDueAnswers();
        if (bridge_.hungUp()) {
            hangUp();
            return;
        }

        const auto next = bridge_.nextAnswerTime();
        const link::Nanos now = clock_.now();
        const link::Nanos idleWait = now - lastPacket < kActiveFor ? kActiveWake : kIdleWake;
        const link::Nanos wait = next ? std::min(*next - now, idleWait + kPollMargin) : idleWait;
        if (!prompt_ && next && wait <= kPollMargin) {
            // Close to the answer: nothing else is expected from the host now, so wait precisely.
            clock_.sleepUntil(*next);
            continue;
        }
        // Each moment the line is known to be empty is taken before the call that shows it: this
        // process may be stopped for a while between a call and the clock read after it, and a
        // moment taken afterwards would make packets that came meanwhile look later than they were.
        pollfd fd{master_, POLLIN, 0};
        const timespec timeout = prompt_ ? timespec{} : toTimespec(next ? wait - kPollMargin : wait);
        const link::Nanos lookedAt = clock_.now();
        const int ready = ppoll(&fd, 1, &timeout, waitMask);
        if (ready <= 0) {
            if (ready == 0)
                quietAt = lookedAt; // nothing had come in
            continue;               // a timeout or a signal: look at the answers and the stop flag again
        }
        if (fd.revents & POLLIN) {
            const link::Nanos readFrom = clock_.now();
            const ssize_t n = ::read(master_, incoming.data(), incoming.size());
            const link::Nanos readAt = clock_.now();
            if (n > 0) {
                // Sent at some moment since the line was last seen empty.
                bridge_.receive(std::span<const std::uint8_t>(incoming.data(), static_cast<std::size_t>(n)),
                                std::min(quietAt, readAt), readAt);
                lastPacket = readAt;
            }
            if (n < static_cast<ssize_t>(incoming.size()))
                quietAt = readFrom;
        } else if (fd.revents & (POLLHUP | POLLERR)) {
            // Nobody holds the port open right now; wait a little instead of spinning on it.
            const timespec pause = toTimespec(link::Nanos(1'000'000));
            nanosleep(&pause, nullptr);
        }
    }
}

} // namespace orvalin::sim
