#include "sim/merrowgate_bridge.h"

#include "link/bridge_commands.h"

#include <algorithm>
#include <cstdio>

namespace orvalin::sim
{

namespace bridge = link::bridge;

namespace
{

// The payload bytes of one USB packet of an FTDI adapter: that many waiting bytes leave at once.
constexpr std::size_t kAdapterPacketBytes = 62;

// The bridge's answer to a read-bit command for a 1; a 0 reads as 0Fh.
constexpr std::uint8_t kBitOneAnswer = 0xFF;

std::size_t packetLength(std::uint8_t command)
{
    switch (command) {
    case bridge::kReset:
    case bridge::kReadByte:
    case bridge::kReadBit:
        return 1;
    case bridge::kWriteByte:
    case bridge::kWriteBit:
        return 2;
    case bridge::kConfigure[0]:
        return bridge::kConfigure.size();
    default:
        return 0;
    }
}

std::string describe(const std::vector<std::uint8_t>& packet)
{
    switch (packet[0]) {
    case bridge::kReset:
        return "reset";
    case bridge::kWriteByte:
        return "write byte";
    case bridge::kReadByte:
        return "read byte";
    case bridge::kWriteBit:
        return "write bit";
    case bridge::kReadBit:
        return "read bit";
    default:
        return "configure";
    }
}

} // namespace

std::string formatTraceEntry(const TraceEntry& entry)
{
    static const char* const arrows[] = {"<-", "->", "!!", "??", "  "};
    char head[40];
    std::snprintf(head, sizeof head, "%12.3f ms  %s", static_cast<double>(entry.time.count()) / 1e6,
                  arrows[static_cast<int>(entry.kind)]);
    std::string line = head;
    std::string bytes;
    for (std::uint8_t byte : entry.bytes) {
        char hex[4];
        std::snprintf(hex, sizeof hex, " %02X", byte);
        bytes += hex;
    }
    line += bytes;
    if (!entry.note.empty()) {
        line.append(bytes.size() < 12 ? 12 - bytes.size() : 1, ' ');
        line += "  " + entry.note;
    }
    return line;
}

MerrowgateBridge::MerrowgateBridge(OneWireBus& bus, BridgeTiming timing, bool strict)
    : bus_(bus), timing_(timing), strict_(strict)
{
}

void MerrowgateBridge::record(TraceEntry entry)
{
    if (onTrace)
        onTrace(entry);
    if (keepTrace)
        trace_.push_back(std::move(entry));
}

void MerrowgateBridge::receive(std::span<const std::uint8_t> bytes, Nanos earliest, Nanos latest)
{
    // The line carries one byte after the other: bytes written right behind earlier ones arrive
    // only once those are through.
    for (std::uint8_t byte : bytes) {
        lastArrival_.early = std::max(earliest, lastArrival_.early) + timing_.byteOnLine;
        lastArrival_.late = std::max(latest, lastArrival_.late) + timing_.byteOnLine;
        byteArrived(byte, lastArrival_);
    }
}

void MerrowgateBridge::byteArrived(std::uint8_t value, Window at)
{
    if (hungUp_)
        return;
    if (pending_.empty()) {
        if (packetLength(value) == 0) {
            ++stats_.unparsed;
            record({at.late, TraceEntry::Kind::Unparsed, {value}, "not a command"});
            return;
        }
        pending_.push_back(value);
    } else {
        // The configuration packet has fixed bytes; anything else after 0Ah is noise.
        if (pending_[0] == bridge::kConfigure[0] && value != bridge::kConfigure[pending_.size()]) {
            stats_.unparsed += static_cast<long long>(pending_.size());
            record({at.late, TraceEntry::Kind::Unparsed, pending_, "incomplete configuration packet"});
            pending_.clear();
            byteArrived(value, at);
            return;
        }
        pending_.push_back(value);
    }
    if (pending_.size() == packetLength(pending_[0])) {
        const std::vector<std::uint8_t> packet = std::move(pending_);
        pending_.clear();
        execute(packet, at);
    }
}

void MerrowgateBridge::execute(const std::vector<std::uint8_t>& received, Window completed)
{
    const long long number = ++stats_.packets;
    std::vector<std::uint8_t> packet = received;
    if (number == faults.corruptPacketAt && packet.size() == 2)
        packet[1] ^= 0x01;
    record({completed.late, TraceEntry::Kind::Received, packet, describe(packet)});
    if (number == faults.dropPacketAt) {
        record({completed.late, TraceEntry::Kind::Note, {}, "lost on the line"});
        return;
    }

    if (faults.silentFrom > 0 && number >= faults.silentFrom) {
        record({completed.late, TraceEntry::Kind::Note, {}, "silent: packet ignored"});
        return;
    }
    if (completed.late < busyUntil_.early) {
        ++stats_.overruns;
        record({completed.late,
                TraceEntry::Kind::Overrun,
                {},
                "overrun: previous action runs " +
                    std::to_string((busyUntil_.early - completed.late).count() / 1000) + " us longer" +
                    (strict_ ? ", packet dropped" : "")});
        if (strict_) {
            ++stats_.dropped;
            return;
        }
    }
    for (const BridgeFaults::Leave& leave : faults.leaves) {
        if (number > leave.afterPackets && bus_.attached(leave.device)) {
            bus_.detach(leave.device);
            record({completed.late,
                    TraceEntry::Kind::Note,
                    {},
                    "device " + std::to_string(leave.device + 1) + " left the bus"});
        }
    }

    // The action starts when the packet has arrived and the previous action has ended, on both bounds.
    const Moment start{std::max(completed.early, busyUntil_.early),
                       std::max(completed.late, busyUntil_.late)};
    Nanos duration{0};
    std::optional<std::uint8_t> reply;
    if (number == faults.glitchResetAt) {
        record({completed.late, TraceEntry::Kind::Note, {}, "a glitch on the bus: the devices see a reset"});
        packet = {bridge::kReset};
    }
    switch (packet[0]) {
    case bridge::kReset:
        bus_.reset(start);
        duration = timing_.resetPulse;
        break;
    case bridge::kWriteByte:
        bus_.touchByte(packet[1], start, timing_.timeSlot);
        duration = 8 * timing_.timeSlot;
        break;
    case bridge::kReadByte:
        reply = bus_.touchByte(0xFF, start, timing_.timeSlot);
        duration = 8 * timing_.timeSlot;
        break;
    case bridge::kWriteBit:
        bus_.touchBit((packet[1] & 1U) != 0, start);
        duration = timing_.timeSlot;
        break;
    case bridge::kReadBit:
        reply = bus_.touchBit(true, start) ? kBitOneAnswer : bridge::kBitZeroAnswer;
        duration = timing_.timeSlot;
        break;
    default:
        configured_ = true;
        break;
    }
    busyUntil_.early = start.early + duration;
    busyUntil_.late = start.late + duration;

    if (reply) {
        Nanos ready = busyUntil_.late + timing_.byteOnLine;
        if (number == faults.delayAnswerAt)
            ready += faults.answerDelay;
        answer(*reply, ready);
        if (number == faults.extraAnswerAt) {
            for (int i = 0; i < faults.extraAnswerCount; ++i)
                answer(static_cast<std::uint8_t>(0xA5 + i), ready);
        }
    }
    if (number == faults.garbageAfter)
        answer(faults.garbageValue, busyUntil_.late + timing_.byteOnLine);
    if (faults.hangUpAfter > 0 && number >= faults.hangUpAfter) {
        hungUp_ = true;
        record({busyUntil_.late, TraceEntry::Kind::Note, {}, "line hung up"});
    }
}

void MerrowgateBridge::answer(std::uint8_t value, Nanos ready)
{
    // The serial line sends one byte after the other.
    const Nanos sent = std::max(ready, lastAnswer_ + timing_.byteOnLine);
    lastAnswer_ = sent;
    ++stats_.answers;
    record({sent, TraceEntry::Kind::Answered, {value}, {}});
    if (adapterLatency <= Nanos::zero()) {
        answers_.push_back({sent, value});
        return;
    }
    // Held until the adapter's timer fires, with whatever else waits for the same moment.
    const Nanos tick = (sent + adapterLatency - Nanos(1)) / adapterLatency * adapterLatency;
    std::size_t held = 0;
    for (auto waiting = answers_.rbegin(); waiting != answers_.rend() && waiting->time == tick; ++waiting)
        ++held;
    answers_.push_back({tick, value});
    if (held + 1 >= kAdapterPacketBytes) {
        // A full USB packet leaves at once.
        for (auto waiting = answers_.rbegin(); waiting != answers_.rend() && waiting->time == tick; ++waiting)
            waiting->time = sent;
    }
}

std::optional<Nanos> MerrowgateBridge::nextAnswerTime() const
{
    if (answers_.empty())
        return std::nullopt;
    return answers_.front().time;
}

std::size_t MerrowgateBridge::takeAnswers(Nanos now, std::span<std::uint8_t> into)
{
    std::size_t count = 0;
    while (count < into.size() && !answers_.empty() && answers_.front().time <= now) {
        into[count++] = answers_.front().value;
        answers_.pop_front();
    }
    return count;
}

void MerrowgateBridge::dropArrived(Nanos now)
{
    while (!answers_.empty() && answers_.front().time <= now)
        answers_.pop_front();
}

std::string MerrowgateBridge::traceText() const
{
    std::string text;
    for (const TraceEntry& entry : trace_)
        text += formatTraceEntry(entry) + "\n";
    return text;
}

} // namespace orvalin::sim
