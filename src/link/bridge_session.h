#pragma once

#include "link/link_error.h"
#include "link/link_state.h"
#include "link/pacer.h"

#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <optional>
#include <vector>

namespace orvalin::link
{

// The bridge's own pacing: after every packet, and after every reply taken, the next packet waits
// this long. Longer pauses (a chip's command time, its programming time) are the chip's business
// and are asked for by the code that knows the chip.
constexpr Millis kPacketPause{1};

// The bridge answers a read within a millisecond. An answer that typically comes this much later was
// held back on the way: a USB serial adapter whose latency timer is set high (16 ms by default).
constexpr Millis kHeldBackAnswer{4};

// Reads whose answers may be outstanding at once. Behind a 16 ms adapter about eight are on their
// way while reads leave 2 ms apart; this leaves room for a late timer. A bridge that falls silent
// costs at most this many read packets before the session stops sending.
constexpr std::size_t kMostReadsInFlight = 32;

// Thrown by BridgeSession when the line fails (step Send or Receive); a transaction ends there and
// nothing more is sent.
class LinkFailure : public std::exception
{
public:
    explicit LinkFailure(LinkError::Step step) : error_(LinkError::of(step)) {}
    const LinkError& error() const { return error_; }
    const char* what() const noexcept override { return "bridge line failure"; }

private:
    LinkError error_;
};

// Sends the bridge its configuration packet. Nothing answers it, but the next packet still waits the
// usual pause, so that a transaction started at once does not run into it on the line.
bool configureBridge(LinkState& link, Pacer& pacer);

// How a read's pauses end.
enum class ReadPacing {
    Fixed, // the pause after the read command and the pause after its answer, in full
    Fast,  // both end as soon as the answer has arrived: it proves the bridge has finished
};

// One bus action per call, each followed by its pause. A read is the read command, a pause, the
// answer, and the pause after the answer.
//
// The pauses are by time, so an answer is waited for only where the next step needs it. A read
// whose value decides nothing yet (readByteLater) leaves on its pause schedule and its answer is
// taken when it has arrived; USB serial adapters hold answers for milliseconds, and waiting for
// each would cost that every time. Before any other packet (a write, a reset) and before a decision
// (readByte, readBit, collect) every outstanding answer is taken first, so after an answer that
// never came only reads may have left, never a write, and at most kMostReadsInFlight of them: a
// read waits for room, and once an answer is overdue nothing more is sent. Each read has one second
// from its own sending to be answered. A failure forgets every outstanding read, so the next
// transaction, on this line or another, starts clean.
class BridgeSession
{
public:
    BridgeSession(LinkState& link, Pacer& pacer) : link_(link), pacer_(pacer) {}

    void setReadPacing(ReadPacing pacing) { readPacing_ = pacing; }
    ReadPacing readPacing() const { return readPacing_; }
    // Forgets every outstanding read and the answer delays: the line was opened anew or closed.
    void restart();
    // Reads sent whose answers have not been taken yet.
    std::size_t readsInFlight() const { return pending_.size(); }
    // Waits for every answer as it comes, as a program that reads one answer at a time does (a
    // baseline for the benchmark).
    void setWaitForEveryAnswer(bool wait) { waitForEveryAnswer_ = wait; }

    void reset(Millis after = kPacketPause);
    void writeByte(std::uint8_t value, Millis after = kPacketPause);
    void writeBit(int bit, Millis after = kPacketPause);
    // A read whose value the next step needs: waits for its answer (and every earlier one).
    std::uint8_t readByte(Millis afterAnswer = kPacketPause);
    // A read whose value decides nothing yet: `onValue` gets its answer once taken, at the latest
    // by the next collect().
    void readByteLater(std::function<void(std::uint8_t)> onValue, Millis afterAnswer = kPacketPause);
    // A read time slot; no pause follows its answer.
    int readBit();
    // Takes every outstanding answer, waiting for those not yet in.
    void collect();
    // An extra pause where no packet precedes it (the end of a loop).
    void pause(Millis duration) { pacer_.pause(duration); }
    // Takes every outstanding answer and waits out the pause after the last action, so the
    // transaction ends only when it has passed.
    void finish();

    // How long after its read command each answer was taken, over the reads since the last call
    // to clearAnswerDelays(): the median, empty when there were none.
    std::optional<Nanos> typicalAnswerDelay() const;
    void clearAnswerDelays() { answerDelays_.clear(); }

    Pacer& pacer() { return pacer_; }

private:
    struct PendingRead {
        Nanos sentAt;
        std::function<void(std::uint8_t)> onValue;
    };

    // Sends one packet when its time has come; any packet but a read first takes every outstanding
    // answer.
    template <typename Send> void send(Send&& command, Millis after, bool read = false);
    void sendRead(bool bit, std::function<void(std::uint8_t)> onValue, Millis afterAnswer);
    // Takes the answers that arrive within `limit`; false when none did.
    bool takeAnswers(Nanos limit);
    // Before a read: waits until fewer than kMostReadsInFlight are outstanding, and fails when the
    // oldest answer is overdue.
    void awaitRoomForRead();
    // How long the oldest outstanding read's answer still has (each read has one second).
    Nanos timeLeftForOldestAnswer() const;
    // Ends the transaction: the outstanding reads are forgotten (their callbacks belong to it).
    [[noreturn]] void fail(LinkError::Step step);

    LinkState& link_;
    Pacer& pacer_;
    ReadPacing readPacing_ = ReadPacing::Fixed;
    bool waitForEveryAnswer_ = false;
    std::deque<PendingRead> pending_;
    std::vector<Nanos> answerDelays_;
};

} // namespace orvalin::link
