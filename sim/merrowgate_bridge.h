#pragma once

#include "sim/onewire_bus.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace orvalin::sim
{

// Standard-speed 1-Wire and serial timing of the bridge.
struct BridgeTiming {
    Nanos byteOnLine{95'486};  // one byte at 115200 baud, 8 data bits, 2 stop bits (11 bit times)
    Nanos resetPulse{960'000}; // reset low time plus presence detect
    Nanos timeSlot{70'000};    // one read or write time slot
};

// Faults the simulated bridge produces on demand. Packets are counted from 1 in the order they
// complete, the configuration packet included.
struct BridgeFaults {
    int silentFrom = 0;    // from this packet on, nothing is executed or answered
    int extraAnswerAt = 0; // the answer to this packet is followed by extra bytes
    int extraAnswerCount = 1;
    int garbageAfter = 0; // an unasked byte follows this packet
    std::uint8_t garbageValue = 0x5A;
    int delayAnswerAt = 0; // the answer to this packet comes late
    Nanos answerDelay{0};
    int hangUpAfter = 0;     // the line is hung up after this packet
    int dropPacketAt = 0;    // this packet is lost on the line: never executed
    int corruptPacketAt = 0; // this packet's parameter byte arrives with its lowest bit flipped
    int glitchResetAt = 0;   // a glitch on the bus while this packet runs: the devices see a reset
    struct Leave {
        int device = 0;       // index on the bus
        int afterPackets = 0; // leaves once this many packets have been handled
    };
    std::vector<Leave> leaves;
};

struct BridgeStats {
    long long packets = 0;
    long long answers = 0;
    long long overruns = 0;
    long long dropped = 0;  // overrun packets not executed (strict mode)
    long long unparsed = 0; // bytes that were no part of a known packet
};

// One line of the bridge's trace.
struct TraceEntry {
    enum class Kind { Received, Answered, Overrun, Unparsed, Note };
    Nanos time{};
    Kind kind = Kind::Received;
    std::vector<std::uint8_t> bytes;
    std::string note;
};
std::string formatTraceEntry(const TraceEntry& entry);

// The bridge's side of the serial line: parses the packet stream (bytes may come one at a time or
// many together), runs one bus action per packet in its real time, and answers only the two read
// commands. A packet that completes while the previous action still runs is an overrun; a strict
// bridge (one without a receive buffer) drops it.
class MerrowgateBridge
{
public:
    explicit MerrowgateBridge(OneWireBus& bus, BridgeTiming timing = {}, bool strict = false);

    BridgeFaults faults;
    // The USB serial adapter between the bridge and the host, as FTDI's chips behave: answers wait in
    // its buffer until its latency timer next fires (every `adapterLatency`), or leave at once when
    // 62 bytes have gathered. Zero: no adapter, answers reach the host as they leave the bridge.
    Nanos adapterLatency{0};
    // Every trace line, as it happens (for live printing); the trace is also kept.
    std::function<void(const TraceEntry&)> onTrace;
    bool keepTrace = true;

    // Bytes the host sent at `at`; they reach the bridge one byte time apart.
    void receive(std::span<const std::uint8_t> bytes, Nanos at) { receive(bytes, at, at); }
    // Bytes the host sent at some moment between `earliest` and `latest` (a pseudo-terminal tells
    // only when they were read). Overruns are counted only where the packet was early even at
    // the latest moment, and the bridge's own busy time runs from the earliest, so a late read
    // never shows as an overrun.
    void receive(std::span<const std::uint8_t> bytes, Nanos earliest, Nanos latest);

    // When the next answer byte will have reached the host, if one is on its way.
    std::optional<Nanos> nextAnswerTime() const;
    // Moves answer bytes that have reached the host by `now` into `into`; returns how many.
    std::size_t takeAnswers(Nanos now, std::span<std::uint8_t> into);
    // Drops answers that have reached the host by `now` (a purge of the host's input).
    void dropArrived(Nanos now);

    bool hungUp() const { return hungUp_; }
    bool configured() const { return configured_; }
    const BridgeStats& stats() const { return stats_; }
    const std::vector<TraceEntry>& trace() const { return trace_; }
    std::string traceText() const;
    void clearTrace() { trace_.clear(); }

private:
    struct Answer {
        Nanos time;
        std::uint8_t value;
    };

    struct Window {
        Nanos early;
        Nanos late;
    };
    void byteArrived(std::uint8_t value, Window at);
    void execute(const std::vector<std::uint8_t>& packet, Window completed);
    void answer(std::uint8_t value, Nanos ready);
    void record(TraceEntry entry);

    OneWireBus& bus_;
    BridgeTiming timing_;
    bool strict_;
    std::vector<std::uint8_t> pending_;
    std::deque<Answer> answers_;
    Window busyUntil_{};
    Nanos lastAnswer_{};
    Window lastArrival_{};
    bool hungUp_ = false;
    bool configured_ = false;
    BridgeStats stats_;
    std::vector<TraceEntry> trace_;
};

} // namespace orvalin::sim
