#include "link/bridge_session.h"

#include "link/bridge_commands.h"

#include <algorithm>

namespace orvalin::link
{

namespace
{
// How long before a read's scheduled end a fast read stops waiting for its answer and leaves the
// rest to the pacer's precise wait: about a wake-up's lateness from poll().
constexpr Nanos kAnswerWaitMargin{200'000};
} // namespace

bool configureBridge(LinkState& link, Pacer& pacer)
{
    pacer.awaitDue();
    if (!CmdConfigure(link))
        return false;
    pacer.actionCompleted();
    pacer.pause(kPacketPause);
    return true;
}

void BridgeSession::restart()
{
    pending_.clear();
    answerDelays_.clear();
}

void BridgeSession::fail(LinkError::Step step)
{
    pending_.clear();
    throw LinkFailure(step);
}

template <typename Send> void BridgeSession::send(Send&& command, Millis after, bool read)
{
    if (!read)
        collect();
    pacer_.awaitDue();
    // Checked when the read is about to leave: an answer may have become overdue in the pause.
    if (read)
        awaitRoomForRead();
    if (!command())
        fail(LinkError::Step::Send);
    pacer_.actionCompleted();
    pacer_.pause(after);
}

void BridgeSession::reset(Millis after)
{
    send([this] { return CmdReset(link_); }, after);
}

void BridgeSession::writeByte(std::uint8_t value, Millis after)
{
    send([this, value] { return CmdWriteByte(link_, value); }, after);
}

void BridgeSession::writeBit(int bit, Millis after)
{
    send([this, bit] { return CmdWriteBit(link_, bit); }, after);
}

bool BridgeSession::takeAnswers(Nanos limit)
{
    if (!ReceivePacket(link_, limit))
        return false;
    const Nanos takenAt = pacer_.clock().now();
    // Answers come in the order of their reads, one byte each. Bytes beyond the reads outstanding
    // answer nothing (an extra byte read with an answer) and are dropped.
    for (int i = 0; i < link_.RxCount && !pending_.empty(); ++i) {
        PendingRead read = std::move(pending_.front());
        pending_.pop_front();
        answerDelays_.push_back(takenAt - read.sentAt);
        if (read.onValue)
            read.onValue(link_.RxBuffer[static_cast<std::size_t>(i)]);
    }
    return true;
}

void BridgeSession::collect()
{
    // An answer that has come proves the bridge finished its read: the pauses already on the
    // schedule are all the next packet has to wait for.
    while (!pending_.empty()) {
        const Nanos left = timeLeftForOldestAnswer();
        if (left <= Nanos::zero() || !takeAnswers(left))
            fail(LinkError::Step::Receive);
    }
}

Nanos BridgeSession::timeLeftForOldestAnswer() const
{
    return pending_.front().sentAt + kReplyTimeout - pacer_.clock().now();
}

void BridgeSession::awaitRoomForRead()
{
    while (!pending_.empty()) {
        const Nanos left = timeLeftForOldestAnswer();
        const bool full = pending_.size() >= kMostReadsInFlight;
        if (!full && left > Nanos::zero())
            return;
        // An overdue answer may still be waiting in the input; anything else ends the transaction.
        if (!takeAnswers(std::max(left, Nanos::zero())))
            fail(LinkError::Step::Receive);
    }
}

void BridgeSession::sendRead(bool bit, std::function<void(std::uint8_t)> onValue, Millis afterAnswer)
{
    send([this, bit] { return bit ? CmdReadBit(link_) : CmdReadByte(link_); }, kPacketPause, true);
    const Nanos sentAt = pacer_.clock().now();
    pending_.push_back({sentAt, std::move(onValue)});
    if (readPacing_ == ReadPacing::Fast) {
        // Both pauses are due by the schedule; the answer, when it comes first, ends them. The wait
        // for it stops a little before the schedule ends, so that the pacer keeps the deadline as
        // precisely as ever when the answer is late.
        pacer_.pause(afterAnswer);
        while (!pending_.empty()) {
            const Nanos left = pacer_.due() - kAnswerWaitMargin - pacer_.clock().now();
            if (left <= Nanos::zero() || !takeAnswers(left))
                break;
        }
        if (pending_.empty()) {
            pacer_.actionCompleted();
            return;
        }
        pacer_.awaitDue();
        takeAnswers(Nanos::zero());
        return;
    }
    // The answer is taken when the pause after the command ends. One already in by then counts as
    // taken at that moment, and so does one still on its way (it will be taken as it comes): the
    // pause after the answer runs from there, and the time the program itself spends looking adds
    // nothing to the schedule.
    pacer_.awaitDue();
    takeAnswers(Nanos::zero());
    pacer_.pause(afterAnswer);
}

std::uint8_t BridgeSession::readByte(Millis afterAnswer)
{
    std::uint8_t value = 0;
    sendRead(
        false, [&value](std::uint8_t answer) { value = answer; }, afterAnswer);
    collect();
    return value;
}

void BridgeSession::readByteLater(std::function<void(std::uint8_t)> onValue, Millis afterAnswer)
{
    sendRead(false, std::move(onValue), afterAnswer);
    if (waitForEveryAnswer_)
        collect();
}

int BridgeSession::readBit()
{
    std::uint8_t value = 0;
    sendRead(
        true, [&value](std::uint8_t answer) { value = answer; }, Millis{0});
    collect();
    return bitFromAnswer(value);
}

void BridgeSession::finish()
{
    collect();
    pacer_.awaitDue();
}

std::optional<Nanos> BridgeSession::typicalAnswerDelay() const
{
    if (answerDelays_.empty())
        return std::nullopt;
    std::vector<Nanos> sorted = answerDelays_;
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2),
                     sorted.end());
    return sorted[sorted.size() / 2];
}

} // namespace orvalin::link
