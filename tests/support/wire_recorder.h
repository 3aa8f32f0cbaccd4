#pragma once

#include "link/clock.h"
#include "link/transport.h"

#include <memory>
#include <string>
#include <vector>

namespace orvalin::testing
{

// Sits between the program and its transport and writes down, on the program's clock, every packet
// sent and every reply taken. Turned into text it reads as "packet, answer, pauses":
//
//   61 F0              10
//   62 -> 5A           1 + 1      x511
//
// where the pauses are the time to the next action (after a read: to the reply, then from the
// reply), in milliseconds, and identical consecutive lines are folded into one with a count.
class WireRecorder final : public link::Transport
{
public:
    WireRecorder(std::unique_ptr<link::Transport> inner, link::Clock& clock)
        : inner_(std::move(inner)), clock_(clock)
    {
    }

    struct Event {
        link::Nanos time;
        bool sent; // a packet written; otherwise a reply read
        std::vector<std::uint8_t> bytes;
    };

    bool write(std::span<const std::uint8_t> bytes) override;
    std::size_t read(std::span<std::uint8_t> into, link::Nanos limit) override;
    void purge() override { inner_->purge(); }

    const std::vector<Event>& events() const { return events_; }
    void clear() { events_.clear(); }
    // Packets sent so far.
    std::vector<std::vector<std::uint8_t>> packets() const;
    // The folded text form, aligned; `end` is the time the transaction ended (for the pause after the
    // last packet).
    std::string traceText(link::Nanos end) const;

private:
    std::unique_ptr<link::Transport> inner_;
    link::Clock& clock_;
    std::vector<Event> events_;
};

// Reads an expected trace file, dropping comments (#...) and blank lines and normalising blanks.
std::string readGoldenTrace(const std::string& path);
// The same normalisation applied to a produced trace.
std::string normaliseTrace(const std::string& text);

} // namespace orvalin::testing
